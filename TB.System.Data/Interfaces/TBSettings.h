// The user's typed settings, one small XML file per (domain, name) pair, with
// defaults shipped in the application bundle.
#pragma once

#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBXmlDom.h"

class TBStream;

// A plain value: five dictionaries, each written in its entry order. The file of
// a pair is "<domain>_<name>.xml" in the user's settings folder:
//   <Setting><String Name="k">text</String><StringList Name="k"><String>a</String></StringList>
//   <Integer Name="k">12</Integer><Float Name="k">0.500000</Float><XML Name="k"><any/></XML></Setting>
// Pairs are loaded once per process and written back by SaveAll at process end.
class TBSettings
{
public:
    TBTDictionary<TBString, TBString> strings;
    TBTDictionary<TBString, TBTList<TBString>> stringLists;
    TBTDictionary<TBString, TBInteger> integers;
    TBTDictionary<TBString, TBFloat> floats;
    TBTDictionary<TBString, TBXmlDom> xml;

    bool IsEmpty() const;

    // The cached settings of the pair, loaded on first request; never null and
    // never failing (a pair without a readable file is empty). The object stays
    // at its address until the process ends.
    static TBSettings* Get(TBString const& domain, TBString const& name);
    // Writes every loaded pair whose XML differs from its file (safe write),
    // deletes the files of emptied pairs. 1 when a file could not be written.
    [[nodiscard]] static u32 SaveAll();

    // The command-line switches "-SettingsNoRead" and "-SettingsNoWrite" turn these off.
    static void SetReading(bool on);
    static void SetWriting(bool on);
    static bool IsReading();
    static bool IsWriting();

    // Adds the entries of a "Setting" element. "Unstream.BadFormat" for another
    // root name (nothing added) or an unknown entry (the entries before it stay).
    [[nodiscard]] u32 Unstream(TBXmlDom const& root);
    // The file's bytes: declaration, no indentation, groups in the order above.
    [[nodiscard]] u32 Stream(TBStream& stream) const;
};

TB_RELOCATABLE(TBSettings);
