// What the tests of the thumbnail views share: "later://" + a file path, a picture thumbnail that
// the loader's worker makes only when the test opens the gate, so that the pending state shows.
#pragma once

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"
#include "../../TB.System.OS/Tests/Support/TBTestWaitUntil.h"
#include "../../TB.UI.Graphics/Tests/Support/TBTestPng.h"
#include "TBGlobalUnlock.h"
#include "TBUIThumbnailLoader.h"
#include "TBUIImageData.h"
#include "TBUIThumbnailAccess.h"
#include "TBUIThumbnailAccessBasics.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

// Closed until opened; a waiting worker gives up the global lock.
class TBUIPTestGate
{
public:
    void Wait()
    {
        TBGlobalUnlock unlock;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// "later://" + a file path: the picture thumbnail of that file, never ready at once, so that
// the loader's worker makes it (after the gate opens).
class TBUIPLaterAccess : public TBUIThumbnailAccessBasics
{
    TB_CLASS(TBUIPLaterAccess, TBUIThumbnailAccessBasics)
public:
    u32 GetProtocols(TBTList<TBString>& protocols) override
    {
        protocols.Add(TBString(u"later://"));
        return 0;
    }
    u32 IsThumbnailReady(TBString const&, TBString const&, TBString const&, u32& ready) override
    {
        ready = 0;
        return 0;
    }
    u32 MakeThumbnail(TBString const&, TBString const& path, TBString const& type,
                      TBUIImageData& image) override
    {
        gate.Wait();
        return TBUIThumbnailAccessBasics::MakeThumbnail(TBString(u"file://"), path, type, image);
    }
    TBUIPTestGate gate;
};

inline TBUIPLaterAccess& TBUIPSlowAccess()
{
    static TBUIPLaterAccess* access = []
    {
        TBUIPLaterAccess* made = new TBUIPLaterAccess();
        TBUIThumbnailAccess::GetAccesses().Set(TBString(u"later://"), R<TBUIThumbnailAccess>(made));
        return made;
    }();
    return *access;
}

// A PNG of one colour (0xAARRGGBB) in the folder; its path.
inline std::string TBUIPSolidPng(TBTestTempDir const& folder, std::string const& name, u32 argb,
                                 int width = 64, int height = 36)
{
    TBTestPngImage png;
    png.width = width;
    png.height = height;
    png.colorType = 6;
    for (int i = 0; i < width * height; i++)
        for (int shift : {16, 8, 0, 24})
            png.samples.push_back(u16((argb >> shift) & 0xFF));
    std::string const path = folder.File(name);
    std::ofstream(path, std::ios::binary) << TBTestPngEncode(png);
    return path;
}

// Until the loader no longer has the key pending (the worker has made or failed it).
inline bool TBUIPWaitMade(std::string const& url, TBString const& type)
{
    TBString const key = TBTestString(url);
    return TBTestWaitUntil(
        [&]
        {
            R<TBUIImage> image;
            int state = 0;
            (void)TBUIThumbnailLoader::GetInstance()->GetThumbnail(R<TBObject>(), key, type,
                                                                   TBVector2(192.0f, 108.0f), image, state);
            return state != TBUIThumbnailLoader::kStatePending;
        });
}
