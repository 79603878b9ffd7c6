#include "TBSettings.h"
#include "TBBuildInfo.h"
#include "TBError.h"
#include "TBFilePath.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamFile.h"
#include "TBXmlParser.h"

#include <cstring>
#include <string>

namespace
{
constexpr char16_t kProduct[] = u"Tallowbrook";
constexpr char16_t kRoot[] = u"Setting";
constexpr char16_t kString[] = u"String";
constexpr char16_t kStringList[] = u"StringList";
constexpr char16_t kInteger[] = u"Integer";
constexpr char16_t kFloat[] = u"Float";
constexpr char16_t kXml[] = u"XML";
constexpr char16_t kName[] = u"Name";

// One cached pair. The settings live in their own heap node: callers keep the
// pointer that Get hands out while the cache grows.
struct Pair
{
    TBSettings settings;
    TBFilePath file;
    // The file was there but could not be read whole (unreadable, bad XML, bad
    // entries), or reading was switched off: its content is unknown, so the file
    // is rewritten or deleted only when the settings changed since the load.
    bool contentUnknown = false;
    TBSettings loaded;
};

struct State
{
    bool reading = true;
    bool writing = true;
    bool defaultsChecked = false;
    TBFilePath userFolder;
    // Key domain + "_" + name, in the order of first loading.
    TBTDictionary<TBString, Pair*> pairs;
};

// Used at process end, after other statics may be gone: never destroyed.
State& GetState()
{
    static State& state = *new State();
    return state;
}

// The application bundle: "<Name>.app/Contents/MacOS/<executable>".
TBFilePath GetContentsFolder()
{
    return TBFilePath::GetExecutablePath().GetParent().GetParent();
}

TBFilePath const& GetUserFolder()
{
    State& state = GetState();
    if (state.userFolder.IsEmpty())
        state.userFolder = TBFilePath::GetApplicationDataDirectory(kProduct) + u"Settings";
    return state.userFolder;
}

// Made only when something is written into it: a run that only reads leaves no trace.
void MakeUserFolder()
{
    TBFilePath const& folder = GetUserFolder();
    // A folder that cannot be made shows in the failures of the writes into it.
    if (!folder.IsDirectory())
        (void)folder.CreateDir();
}

// Version + bundle folder name: either changing brings the defaults back.
TBString GetVersionText()
{
    return TBBuildInfo::GetValue(u"Version") + GetContentsFolder().GetParent().GetName();
}

// A missing or unreadable file reads as empty.
TBString ReadText(TBFilePath const& path)
{
    TBString text;
    TBStreamFile file;
    if (file.OpenRead(path) == 0)
    {
        if (TBStream::ReadAll(file, text, TBString::kEncodingUTF8))
            text = TBString();
        (void)file.Close(); // read only: nothing to lose
    }
    return text;
}

// Once per process, before the first pair is read: copies every default file over
// the user's when the version text differs from the one the user folder records.
void CheckDefaults()
{
    State& state = GetState();
    if (state.defaultsChecked)
        return;
    state.defaultsChecked = true;
    TBFilePath defaults = GetContentsFolder() + u"Resources" + u"Settings";
    TBTList<TBFilePath> files;
    if (!defaults.IsDirectory() || defaults.GetFiles(files, u"*.xml") || files.GetCount() == 0)
        return;
    TBFilePath const& folder = GetUserFolder();
    MakeUserFolder();
    TBString current = GetVersionText();
    TBFilePath versionFile = folder + u"Version";
    if (ReadText(versionFile) == current)
        return;
    bool copied = true;
    for (i32 i = 0; i < files.GetCount(); i++)
    {
        if (files[i].Copy(folder + files[i].GetName(), R<TBStreamCallback>()))
            copied = false;
    }
    // A copy that failed is tried again at the next start.
    if (!copied)
        return;
    std::string bytes = TBFilePath(current).ToUTF8();
    (void)TBStreamFile::WriteFileSafe(versionFile, bytes.data(), u32(bytes.size()));
}

// Reads the pair's file into pair; the errors it raises are the loader's to drop.
void LoadPair(Pair& pair)
{
    if (!pair.file.IsFile())
        return;
    pair.contentUnknown = true;
    TBStreamFile file;
    if (file.OpenRead(pair.file))
        return;
    TBXmlDom root;
    u32 failed = TBXmlParser::Parse(file, root);
    (void)file.Close(); // read only: nothing to lose
    if (failed)
        return;
    if (pair.settings.Unstream(root) == 0)
        pair.contentUnknown = false;
}

TBString ToText(TBInteger value)
{
    return TBString::FromInt(value);
}

void AddEntry(TBXmlDom& root, char16_t const* kind, TBString const& name, TBString const& text)
{
    TBXmlDom& entry = root.children.Add();
    entry.name = kind;
    entry.attributes.Set(kName, name);
    entry.text = text;
}

bool SameBytes(TBSettings const& a, TBSettings const& b)
{
    TBStreamBufferMemory first, second;
    if (a.Stream(first) || b.Stream(second))
        return false;
    return first.GetSize64() == second.GetSize64() &&
           (first.GetSize64() == 0 || memcmp(first.GetData(), second.GetData(), first.GetSize64()) == 0);
}

// 1 when the file could not be brought up to date.
[[nodiscard]] u32 SavePair(Pair& pair, bool& streamFailed)
{
    if (pair.contentUnknown && SameBytes(pair.settings, pair.loaded))
        return 0;
    if (pair.settings.IsEmpty())
        return pair.file.Delete();
    MakeUserFolder();
    TBStreamBufferMemory xml;
    if (pair.settings.Stream(xml))
    {
        streamFailed = true;
        return 1;
    }
    TBStreamFile existing;
    if (existing.OpenRead(pair.file) == 0)
    {
        int order = 1;
        u32 compared = xml.SetPos64(0) || TBStream::Compare(existing, xml, order);
        (void)existing.Close(); // read only: nothing to lose
        if (compared == 0 && order == 0)
            return 0;
    }
    return TBStreamFile::WriteFileSafe(pair.file, xml.GetData(), u32(xml.GetSize64()));
}
} // namespace

bool TBSettings::IsEmpty() const
{
    return strings.GetCount() == 0 && stringLists.GetCount() == 0 && integers.GetCount() == 0 &&
           floats.GetCount() == 0 && xml.GetCount() == 0;
}

TBSettings* TBSettings::Get(TBString const& domain, TBString const& name)
{
    State& state = GetState();
    TBString key = domain + u"_" + name;
    int found = 0;
    Pair* pair = state.pairs.Get(key, found);
    if (found)
        return &pair->settings;
    pair = new Pair();
    state.pairs.Set(key, pair);
    if (!state.reading)
    {
        // Never read: what the file holds is unknown.
        pair->contentUnknown = true;
        return &pair->settings;
    }
    // The caller asked for values, not for the loader's failures.
    TBError::ReentryProtection quiet;
    CheckDefaults();
    pair->file = GetUserFolder() + (key + u".xml");
    LoadPair(*pair);
    if (pair->contentUnknown)
        pair->loaded = pair->settings;
    return &pair->settings;
}

u32 TBSettings::SaveAll()
{
    State& state = GetState();
    if (!state.writing || state.pairs.GetCount() == 0)
        return 0;
    u32 result = 0;
    for (i32 i = 0; i < state.pairs.GetCount(); i++)
    {
        Pair& pair = *state.pairs.GetValue(i);
        if (pair.file.IsEmpty())
            pair.file = GetUserFolder() + (state.pairs.GetKey(i) + u".xml");
        bool streamFailed = false;
        if (SavePair(pair, streamFailed))
        {
            if (streamFailed)
                return 1;
            result = 1;
        }
    }
    return result;
}

void TBSettings::SetReading(bool on)
{
    GetState().reading = on;
}

void TBSettings::SetWriting(bool on)
{
    GetState().writing = on;
}

bool TBSettings::IsReading()
{
    return GetState().reading;
}

bool TBSettings::IsWriting()
{
    return GetState().writing;
}

u32 TBSettings::Unstream(TBXmlDom const& root)
{
    if (root.name != kRoot)
    {
        TBError::Set(__FILE__, __LINE__, "Unstream.BadFormat") << root.name;
        return 1;
    }
    for (i32 i = 0; i < root.children.GetCount(); i++)
    {
        TBXmlDom const& entry = root.children[i];
        TBString const& name = entry.attributes.Get(kName);
        if (entry.name == kString)
            strings.Set(name, entry.text);
        else if (entry.name == kStringList)
        {
            int found;
            TBTList<TBString>& list = stringLists.GetCreate(name, found);
            // The items' own element names do not matter.
            for (i32 c = 0; c < entry.children.GetCount(); c++)
                list.Add(entry.children[c].text);
        }
        else if (entry.name == kInteger)
            integers.Set(name, entry.text.ToInt());
        else if (entry.name == kFloat)
            floats.Set(name, entry.text.ToFloat());
        else if (entry.name == kXml)
        {
            // An entry without an element holds no value.
            if (entry.children.GetCount() > 0)
                xml.Set(name, entry.children[0]);
        }
        else
        {
            TBError::Set(__FILE__, __LINE__, "Unstream.BadFormat") << entry.name;
            return 1;
        }
    }
    return 0;
}

u32 TBSettings::Stream(TBStream& stream) const
{
    TBXmlDom root;
    root.name = kRoot;
    for (i32 i = 0; i < strings.GetCount(); i++)
        AddEntry(root, kString, strings.GetKey(i), strings.GetValue(i));
    for (i32 i = 0; i < stringLists.GetCount(); i++)
    {
        AddEntry(root, kStringList, stringLists.GetKey(i), TBString());
        TBXmlDom& entry = root.children[root.children.GetCount() - 1];
        TBTList<TBString> const& list = stringLists.GetValue(i);
        for (i32 n = 0; n < list.GetCount(); n++)
        {
            TBXmlDom& item = entry.children.Add();
            item.name = kString;
            item.text = list[n];
        }
    }
    for (i32 i = 0; i < integers.GetCount(); i++)
        AddEntry(root, kInteger, integers.GetKey(i), ToText(integers.GetValue(i)));
    for (i32 i = 0; i < floats.GetCount(); i++)
        AddEntry(root, kFloat, floats.GetKey(i), TBString::FromFloat(floats.GetValue(i)));
    for (i32 i = 0; i < xml.GetCount(); i++)
    {
        AddEntry(root, kXml, xml.GetKey(i), TBString());
        root.children[root.children.GetCount() - 1].children.Add(xml.GetValue(i));
    }
    return TBXmlParser::Write(root, stream, TBXmlParser::kLayoutCompact, true);
}
