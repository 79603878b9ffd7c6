/*
 * Checks that notices of opened files reach each registered listener once, until it is deleted.
 * RecordingListener turns every call into text in m_log, so one string comparison covers the
 * order, paths and sizes.
 */
#include "TBStreamTestSupport.h"

#include "TBFilePath.h"
#include "TBIOListener.h"
#include "TBTHashtable.h"

namespace
{
class RecordingListener : public TBIOListener
{
public:
    u32 OnOpenRead(TBFilePath const& path, u32 size) override
    {
        m_log += "read " + TBTestUTF8(path) + " " + std::to_string(size) + ";";
        return 0;
    }
    u32 OnOpenWrite(TBFilePath const& path, u32 size) override
    {
        m_log += "write " + TBTestUTF8(path) + " " + std::to_string(size) + ";";
        // Returns 1 where OnOpenRead returns 0; the test shows that both listeners still hear of
        // the write.
        return 1;
    }
    std::string m_log;
};
} // namespace

TEST(TBIOListener, ListenersHearOfOpensUntilTheyAreDeleted)
{
    TBTHashtable<R<TBIOListener>>& listeners = TBIOListener::GetListeners();
    int before = listeners.GetCount();
    // Nobody listening: telling is harmless.
    TBIOListener::TellOpenRead(TBFilePath(u"/tmp/none"), 1);

    RecordingListener first;
    RecordingListener* second = new RecordingListener;
    listeners.Insert(R<TBIOListener>(&first));
    listeners.Insert(R<TBIOListener>(second));
    // A second insert of the same listener adds no entry, hence two more for three inserts.
    listeners.Insert(R<TBIOListener>(&first));
    EXPECT_EQ(listeners.GetCount(), before + 2);

    TBIOListener::TellOpenRead(TBFilePath(u"/data/a.txt"), 12);
    // 0x123456789 does not fit in 32 bits and reaches the listeners as 4294967295, the largest
    // u32.
    TBIOListener::TellOpenWrite(TBFilePath(u"/data/b.txt"), 0x123456789ull);
    EXPECT_EQ(first.m_log, "read /data/a.txt 12;write /data/b.txt 4294967295;");
    EXPECT_EQ(second->m_log, first.m_log);

    // No Remove comes first: deleting a listener is enough to end its notices.
    delete second;
    TBIOListener::TellOpenRead(TBFilePath(u"/data/c.txt"), 3);
    EXPECT_EQ(first.m_log, "read /data/a.txt 12;write /data/b.txt 4294967295;read /data/c.txt 3;");
    listeners.Remove(R<TBIOListener>(&first));
}
