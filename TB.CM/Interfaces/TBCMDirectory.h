// The content of one directory document: the names under which its files and subdirectories
// appear. Names match without regard to ASCII letter case and keep the case they were given.
#pragma once

#include "TBCMDocument.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTList.h"

class TBStream;

class TBCMDirectory
{
public:
    static constexpr int kStreamVersion = 2;

    TBCMDirectory() = default;
    TBCMDirectory(TBCMDirectory const& other) = default;
    TBCMDirectory& operator=(TBCMDirectory const& other) = default;
    virtual ~TBCMDirectory();

    // The null document when the name is not listed.
    TBCMDocument GetDocument(TBString const& name) const;
    // Empty when the document is not listed.
    TBString GetName(TBCMDocument const& document) const;
    i32 GetCount() const { return m_documents.GetCount(); }

    // Append in table order; 0.
    u32 GetAll(TBTList<TBCMDocument>& out) const;
    u32 GetFiles(TBTList<TBCMDocument>& out) const;
    u32 GetDirectories(TBTList<TBCMDocument>& out) const;

    // An empty name or a null document changes nothing. A listed document or a taken name
    // raises "Create.AlreadyExist" (key text, name).
    [[nodiscard]] u32 Create(TBCMDocument const& document, TBString const& name);
    // "Remove.Unknown" (key text) when the document is not listed.
    [[nodiscard]] u32 Remove(TBCMDocument const& document);
    // Three-way merge of other into this directory against their common ancestor base. On
    // "AutoMerge.CreationConflict" (this side's name) the directory is left as it was.
    [[nodiscard]] u32 AutoMerge(TBCMDirectory const& other, TBCMDirectory const& base);

    // Version 2: file count, (UTF-16 name, 0 unit, 16 key bytes) per file, then the same for
    // the subdirectories; numbers are little-endian i32. Unstream refuses versions 3 and up
    // ("Unstream.BadVersion") and negative counts ("Unstream.BadCount").
    [[nodiscard]] u32 Stream(TBStream& stream) const;
    [[nodiscard]] u32 Unstream(TBStream& stream);

private:
    void _Clear();
    void _Enter(TBCMDocument const& document, TBString const& name);
    u32 _Append(TBTList<TBCMDocument>& out, int which) const;
    [[nodiscard]] u32 _StreamGroup(TBStream& stream, bool directories) const;

    // Upper-cased name -> document, and document -> name as given: mirrors of each other.
    TBTDictionary<TBString, TBCMDocument> m_names;
    TBTDictionary<TBCMDocument, TBString> m_documents;
};
TB_RELOCATABLE(TBCMDirectory);
