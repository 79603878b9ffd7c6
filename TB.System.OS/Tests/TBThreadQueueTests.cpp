/*
 * Drives a thread queue through start, add, remove, stop and destruction, with tasks that are
 * member functions of a Recorder. Record notes the value of its argument, while Block parks its
 * worker on a gate, which lets a test fix how many workers are busy. Results come back through the
 * recorder's fields, and a test waits for a counter before it reads them. The recorder must
 * outlive the queue, because queued tasks call into it.
 */
#include "TBThreadQueue.h"
#include "TBGlobalLock.h"
#include "TBMutex.h"
#include "TBStringList.h"
#include "TBTestCounter.h"

#include <gtest/gtest.h>

namespace
{
class Tracked : public TBObject
{
    TB_CLASS(Tracked, TBObject)

public:
    static int alive;
    explicit Tracked(int value_ = 0) : value(value_) { alive++; }
    ~Tracked() override { alive--; }
    int value;
};
int Tracked::alive = 0;

class Recorder : public TBObject
{
    TB_CLASS(Recorder, TBObject)

public:
    TBTList<int> order;
    TBStringList threadNames;
    TBTestCounter started;
    TBTestCounter done;
    // Starts locked, so Block stops here until a test unlocks it.
    TBMutex gate{true};
    int blockers = 0;

    void Record(R<TBObject> const& argument)
    {
        R<Tracked> tracked;
        tracked.SafeSet(argument);
        // A handle that SafeSet leaves null is noted as -1, a value that no test queues.
        order.Add(!tracked ? -1 : tracked->value);
        // Counted last, so a test that has seen the count finds the entry already in the list.
        done.Add();
    }
    // Holds its worker until the gate opens, so that the next task needs another worker.
    void Block(R<TBObject> const&)
    {
        R<TBThread> thread;
        TBThread::GetCurrent(thread);
        threadNames << thread->GetName();
        blockers++;
        // Comes after the name is stored and before the worker blocks: once two are counted, both
        // names can be read while both tasks still run.
        started.Add();
        gate.Lock();
        // Open it for the next blocked task too.
        gate.Unlock();
        done.Add();
    }
};
} // namespace

TEST(TBThreadQueueTest, WorkersAreNamedAfterTheQueue)
{
    Recorder recorder;
    TBThreadQueue* queue = new TBThreadQueue(u"TBUIImageCache", false);
    ASSERT_EQ(queue->Start(2, true), 0u);
    ASSERT_EQ(queue->Add(R<TBObject>(&recorder), &Recorder::Block, R<TBObject>()), 0u);
    ASSERT_EQ(queue->Add(R<TBObject>(&recorder), &Recorder::Block, R<TBObject>()), 0u);
    // Both tasks block at once, so each runs on its own worker.
    ASSERT_TRUE(recorder.started.WaitFor(2));
    EXPECT_EQ(queue->GetExecutingCount(), 2);
    ASSERT_EQ(recorder.threadNames.GetCount(), 2);
    TBString a = recorder.threadNames[0], b = recorder.threadNames[1];
    // Which worker takes the first task is up to the scheduler, so either order of names is right.
    EXPECT_TRUE((a == u"TBUIImageCache0" && b == u"TBUIImageCache1") ||
                (a == u"TBUIImageCache1" && b == u"TBUIImageCache0"));
    recorder.gate.Unlock();
    ASSERT_TRUE(recorder.done.WaitFor(2));
    delete queue;
}

TEST(TBThreadQueueTest, TasksRunOldestOrNewestFirst)
{
    struct Case
    {
        bool newestFirst;
        int expected[3];
    };
    for (Case c : {Case{false, {1, 2, 3}}, Case{true, {3, 2, 1}}})
    {
        Recorder recorder;
        TBThreadQueue queue(u"Order", c.newestFirst);
        // Queued before any worker runs: one worker then takes them in the queue's order.
        for (int i = 1; i <= 3; i++)
        {
            ASSERT_EQ(queue.Add(R<TBObject>(&recorder), &Recorder::Record, R<TBObject>(new Tracked(i))), 0u);
        }
        // A single worker makes the order of the tasks visible; with newestFirst it finds 1, 2 and
        // 3 queued and takes 3 first.
        ASSERT_EQ(queue.Start(1, true), 0u);
        ASSERT_TRUE(recorder.done.WaitFor(3));
        ASSERT_EQ(recorder.order.GetCount(), 3);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_EQ(recorder.order[i], c.expected[i]) << "newest first " << c.newestFirst;
        }
    }
    // Every task deleted its argument after running.
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(TBThreadQueueTest, RemoveAllDeletesThePendingTasksArguments)
{
    int before = Tracked::alive;
    Recorder recorder;
    // Never started, so the three tasks stay pending and only RemoveAll can drop their arguments.
    TBThreadQueue queue(u"Pending", false);
    for (int i = 0; i < 3; i++)
    {
        ASSERT_EQ(queue.Add(R<TBObject>(&recorder), &Recorder::Record, R<TBObject>(new Tracked(i))), 0u);
    }
    EXPECT_EQ(Tracked::alive, before + 3);
    EXPECT_EQ(queue.RemoveAll(), 0u);
    EXPECT_EQ(queue.GetPendingCount(), 0);
    EXPECT_EQ(Tracked::alive, before);
}

TEST(TBThreadQueueTest, StopWithoutRunningWorkersReturnsAtOnce)
{
    // There is no worker to wait for, so a negative, a zero and a positive timeout all give 0.
    for (float timeout : {-1.0f, 0.0f, 100.0f})
    {
        TBThreadQueue queue(u"Idle", false);
        EXPECT_EQ(queue.Stop(timeout), 0u) << timeout;
    }
}

TEST(TBThreadQueueTest, StopWakesEveryWaitingWorker)
{
    TBThreadQueue queue(u"Waiting", false);
    ASSERT_EQ(queue.Start(4, true), 0u);
    EXPECT_EQ(queue.Stop(-1.0f), 0u);
    EXPECT_EQ(queue.GetRunningWorkers(), 0);
    // Already stopping.
    EXPECT_EQ(queue.Stop(-1.0f), 0u);
}

TEST(TBThreadQueueTest, TimedOutStopThenDestructionWaitsForTheWorker)
{
    Recorder recorder;
    TBThreadQueue* queue = new TBThreadQueue(u"Stuck", false);
    ASSERT_EQ(queue->Start(1, true), 0u);
    ASSERT_EQ(queue->Add(R<TBObject>(&recorder), &Recorder::Block, R<TBObject>()), 0u);
    ASSERT_TRUE(recorder.started.WaitFor(1));
    // The worker's task is blocked on the gate: the stop times out.
    EXPECT_EQ(queue->Stop(100.0f), 1u);
    // A stop that timed out still counts the worker as running.
    EXPECT_EQ(queue->GetRunningWorkers(), 1);
    // The destructor must still wait for the worker, which runs on the queue after its task.
    recorder.gate.Unlock();
    delete queue;
    // Read after the delete: a count of 1 shows that the task had finished before the destructor
    // returned.
    EXPECT_EQ(recorder.done.Get(), 1);
}

TEST(TBThreadQueueTest, ManyTasksOnManyWorkersAllRunOnce)
{
    const int kTasks = 500;
    Recorder recorder;
    {
        TBThreadQueue queue(u"Busy", false);
        // The workers start first, so tasks are added and taken at the same time.
        ASSERT_EQ(queue.Start(4, true), 0u);
        for (int i = 0; i < kTasks; i++)
        {
            ASSERT_EQ(queue.Add(R<TBObject>(&recorder), &Recorder::Record, R<TBObject>(new Tracked(i))), 0u);
        }
        ASSERT_TRUE(recorder.done.WaitFor(kTasks));
    }
    ASSERT_EQ(recorder.order.GetCount(), kTasks);
    TBTList<int> seen;
    seen.AddSet(kTasks);
    for (int i = 0; i < kTasks; i++)
    {
        // Counting per value finds what the total cannot: one task lost and another run twice
        // would still leave 500 entries.
        seen[recorder.order[i]]++;
    }
    for (int i = 0; i < kTasks; i++)
    {
        EXPECT_EQ(seen[i], 1) << i;
    }
}
