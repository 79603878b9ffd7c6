// The font cache pass: which faces the font files of the font folders hold, remembered between
// runs in "fontcache.xml" so that unchanged files are not opened again.
#include "TBFreetype.h"

#include "TBError.h"
#include "TBStreamFile.h"
#include "TBTime.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{
// A cache of an earlier layout is read as none: its files were scanned by rules that missed faces.
constexpr char16_t kCacheVersion[] = u"2";
} // namespace

// Builds the map from a font to its file and face index in three stages: read the saved records,
// walk the font folders, then write the records back. A file whose modification time equals the
// saved one keeps its recorded faces; a new or changed one is opened through FreeType and its
// lists are rebuilt. Only files met in the folders during this run reach the new cache and the
// font maps, so records of vanished files drop out. The maps are filled before the cache is
// written, so a return of 1 from the write still leaves the fonts registered.
u32 TBFreetype::LoadFontCache()
{
    TBFilePath const cachePath = TBFilePath::GetApplicationDataDirectory(u"Tallowbrook") + u"fontcache.xml";
    TBXmlDom dom;
    {
        TBStreamFile file;
        // A missing or damaged cache only costs a rescan.
        TBError::ReentryProtection quiet;
        if (file.OpenRead(cachePath) == 0)
        {
            // With the document cleared, the loop over its children reads nothing, and each file
            // found below counts as new.
            if (TBXmlParser::Parse(file, dom) != 0 || dom.attributes.Get(u"version") != kCacheVersion)
                dom.Clear();
            (void)file.Close();
        }
    }

    TBTDictionary<TBFilePath, TBTime> times;
    // The three lists under a path run in parallel: entry j of each describes the same face, so
    // they must be added to and emptied together.
    TBTDictionary<TBFilePath, TBTList<TBUIFont>> fonts;
    TBTDictionary<TBFilePath, TBTList<int>> indices;
    // Per face: 1 where it was taken by its weight rather than its style name.
    TBTDictionary<TBFilePath, TBTList<int>> byWeight;
    for (i32 i = 0; i < dom.children.GetCount(); i++)
    {
        TBXmlDom const& file = dom.children[i];
        if (file.name != u"fontfile")
            continue;
        TBFilePath path(file.attributes.Get(u"path"));
        TBTime time;
        {
            TBError::ReentryProtection quiet;
            (void)time.FromString(file.attributes.Get(u"lmt"));
        }
        times.Set(path, time);
        int found;
        TBTList<TBUIFont>& fontList = fonts.GetCreate(path, found);
        TBTList<int>& indexList = indices.GetCreate(path, found);
        TBTList<int>& weightList = byWeight.GetCreate(path, found);
        for (i32 j = 0; j < file.children.GetCount(); j++)
        {
            TBXmlDom const& font = file.children[j];
            if (font.name != u"font")
                continue;
            // An entry is added even if its text does not parse, which keeps the three lists in
            // step.
            TBError::ReentryProtection quiet;
            (void)fontList.Add().FromString(font.text);
            indexList.Add(font.attributes.Get(u"indice").ToInt());
            weightList.Add(font.attributes.Get(u"byweight") == u"1" ? 1 : 0);
        }
    }

    TBTHashtable<TBFilePath> seen;
    for (i32 f = 0; f < m_fontFolders.GetCount(); f++)
    {
        TBTList<TBFilePath> files;
        {
            TBError::ReentryProtection quiet;
            if (m_fontFolders[f].GetFiles(files, u"*") != 0)
                continue;
        }
        for (i32 i = 0; i < files.GetCount(); i++)
        {
            TBFilePath const& path = files[i];
            // Taken before the file is opened: if the file changes during the scan, the older time
            // is stored and the next run scans it again.
            TBTime const modified = path.GetLastModificationTime();
            int found;
            TBTime const& cached = times.Get(path, found);
            if (found && cached == modified)
            {
                // The lists read from the cache stand as they are, even empty ones: a file with no
                // usable face is not opened again.
                seen.Insert(path);
                continue;
            }
            std::string const bytes = path.ToUTF8();
            FT_Face face = nullptr;
            // Index -1 opens no particular face and only tells how many the file holds. A file
            // FreeType rejects is not marked as seen, so it stays out of the cache and is tried
            // again on the next run.
            if (FT_New_Face(m_ft->library, bytes.c_str(), -1, &face) != 0)
                continue;
            FT_Long const faceCount = face->num_faces;
            FT_Done_Face(face);
            seen.Insert(path);
            times.Set(path, modified);
            TBTList<TBUIFont>& fontList = fonts.GetCreate(path, found);
            TBTList<int>& indexList = indices.GetCreate(path, found);
            TBTList<int>& weightList = byWeight.GetCreate(path, found);
            // A changed file may still hold the faces of its old record; without this the new ones
            // would be appended to them.
            fontList.RemoveAll();
            indexList.RemoveAll();
            weightList.RemoveAll();
            for (FT_Long index = 0; index < faceCount; index++)
            {
                if (FT_New_Face(m_ft->library, bytes.c_str(), index, &face) != 0)
                    continue;
                TBString const family = _FamilyName(face);
                bool named = false;
                int const flags = FaceStyleFlags(face, false, named);
                FT_Done_Face(face);
                if (flags < 0)
                    continue;
                fontList.Add(TBUIFont(family, kKeySize, flags));
                // The face's own index is stored because skipped faces make it differ from the
                // list position: if face 1 of 0, 1, 2 fails to open, the list holds 0 and 2.
                indexList.Add(int(index));
                weightList.Add(named ? 0 : 1);
            }
        }
    }

    TBXmlDom out;
    out.name = u"fontfiles";
    out.attributes.Set(u"version", kCacheVersion);
    for (i32 i = 0; i < seen.GetCount(); i++)
    {
        TBFilePath const& path = seen.GetKey(i);
        TBXmlDom& file = out.children.Add();
        file.name = u"fontfile";
        file.attributes.Set(u"path", path);
        // Each seen path has a time and three lists, from the cache or from the scan.
        file.attributes.Set(u"lmt", times.Get(path).ToString());
        TBTList<TBUIFont> const& fontList = fonts.Get(path);
        TBTList<int> const& indexList = indices.Get(path);
        TBTList<int> const& weightList = byWeight.Get(path);
        for (i32 j = 0; j < fontList.GetCount(); j++)
        {
            // A cache file may list fewer indices than fonts.
            int const index = j < indexList.GetCount() ? indexList[j] : 0;
            bool const weighed = j < weightList.GetCount() && weightList[j] != 0;
            TBXmlDom& font = file.children.Add();
            font.name = u"font";
            font.text = fontList[j].ToString();
            font.attributes.Set(u"indice", TBString::FromInt(index));
            if (weighed)
                font.attributes.Set(u"byweight", u"1");
        }
    }
    // The faces taken by their weight first, so that a face of the same style by name replaces them.
    for (int named = 0; named < 2; named++)
        for (i32 i = 0; i < seen.GetCount(); i++)
        {
            TBFilePath const& path = seen.GetKey(i);
            TBTList<TBUIFont> const& fontList = fonts.Get(path);
            TBTList<int> const& indexList = indices.Get(path);
            TBTList<int> const& weightList = byWeight.Get(path);
            for (i32 j = 0; j < fontList.GetCount(); j++)
            {
                bool const weighed = j < weightList.GetCount() && weightList[j] != 0;
                // Pass 0 skips faces with weighed false and pass 1 those with weighed true, so
                // each face is set once.
                if (weighed == (named != 0))
                    continue;
                m_fontFiles.Set(fontList[j], path);
                m_faceIndices.Set(fontList[j], j < indexList.GetCount() ? indexList[j] : 0);
            }
        }

    // A family may now have a face of its own.
    m_charGlyphs.RemoveAll();
    // LayoutGlyphs takes an empty table as not yet filled and starts it afresh.
    m_kerningPairs.RemoveAll();

    TBStreamFile file;
    if (file.OpenWrite(cachePath) != 0)
        return 1;
    u32 const written = TBXmlParser::Write(out, file, TBXmlParser::kLayoutIndented, true);
    // Closed even after a failed write, and a failure of either is reported.
    u32 const closed = file.Close();
    return written != 0 || closed != 0 ? 1 : 0;
}
