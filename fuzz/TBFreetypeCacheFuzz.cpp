// The font cache reader over arbitrary file contents: whatever the file holds, the pass
// succeeds and rewrites a cache that lists exactly the fonts of its folder.
#include "TBError.h"
#include "TBFreetype.h"
#include "TBGlobalLock.h"
#include "TBStreamFile.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Aborts instead of using assert, so a failed condition still stops the run when NDEBUG is
// defined.
void Check(bool condition)
{
    if (!condition)
        abort();
}

struct Setup
{
    std::string folder;
    std::string font;
    TBString cache;
};

// The lambda runs on the first call only, so the folders, the font copy and the registered font
// folder are shared by all inputs.
Setup const& Prepare()
{
    static Setup const& setup = *new Setup(
        []
        {
            Setup s;
            // A writable array, because mkdtemp replaces the X characters in place.
            char pattern[] = "/tmp/TBFreetypeCacheFuzz.XXXXXX";
            char* made = mkdtemp(pattern);
            Check(made != nullptr);
            std::string const root = made;
            // Must come before the GetApplicationDataDirectory calls below, so that a lookup
            // through this variable lands in the temporary root.
            setenv("XDG_DATA_HOME", root.c_str(), 1);
            // Static, so the captureless exit handler can reach it, and never freed, so it still
            // exists when that handler runs.
            static std::string const& removal = *new std::string("rm -rf '" + root + "'");
            atexit(
                []
                {
                    if (system(removal.c_str()) != 0)
                        fputs("TBFreetypeCacheFuzz: the work folder stays\n", stderr);
                });
            s.folder = root + "/fonts";
            s.font = s.folder + "/Font.ttf";
            // The && chain turns a failure of any step into a nonzero status, which the Check
            // below catches.
            std::string const command =
                "mkdir -p '" + s.folder + "' && cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf '" +
                s.font + "' && mkdir -p '" +
                TBFilePath::GetApplicationDataDirectory(u"Tallowbrook").ToUTF8() + "'";
            Check(system(command.c_str()) == 0);
            s.cache = TBFilePath::GetApplicationDataDirectory(u"Tallowbrook") + u"fontcache.xml";
            TBFreetype::GetInstance().GetFontFolders().Add(
                TBFilePath(TBString::FromBytes(s.folder.c_str(), TBString::kEncodingUTF8)));
            return s;
        }());
    return setup;
}
} // namespace

#include "TBFoundationClasses.h"
// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    Setup const& setup = Prepare();
    TBError::GetCurrent().GetErrors().RemoveAll();
    {
        TBStreamFile file;
        Check(file.OpenWrite(setup.cache) == 0);
        // Longer input is cut, not rejected: 0x100001 bytes write the first 0x100000.
        Check(file.Write(data, u32(size > 0x100000 ? 0x100000 : size)) == 0);
        Check(file.Close() == 0);
    }
    // Must return 0 even when the bytes just written are not XML.
    Check(TBFreetype::GetInstance().LoadFontCache() == 0);
    // The lock taken on the first input must still be held after the load.
    Check(TBGlobalLock::IsHeld());

    TBXmlDom dom;
    TBStreamFile file;
    Check(file.OpenRead(setup.cache) == 0);
    Check(TBXmlParser::Parse(file, dom) == 0);
    Check(file.Close() == 0);
    Check(dom.name == u"fontfiles");
    // Prepare copied one font, so a stale or duplicate entry surviving from the input would make
    // this count 2 or more.
    Check(dom.children.GetCount() == 1);
    Check(dom.children[0].attributes.Get(u"path") ==
          TBString::FromBytes(setup.font.c_str(), TBString::kEncodingUTF8));
    return 0;
}
