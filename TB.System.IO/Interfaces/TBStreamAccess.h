// The URL entry point: splits a URL into the prefix of a registered stream factory and a path,
// maps repository URLs to local mirror folders (connection aliases) and lets the factory work.
#pragma once

#include "TBObject.h"
#include "TBString.h"
#include "TBTDictionary.h"
#include "TBTHashtable.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;
class TBStreamAccessListener;
class TBStreamCallback;
class TBStreamFactory;

class TBStreamAccess
{
public:
    // protocol = the first registered prefix the URL starts with, path = the rest; a URL with
    // no registered prefix is a plain file path.
    [[nodiscard]] static u32 Parse(TBString const& url, TBString& protocol, TBString& path,
                                   R<TBStreamFactory>& factory);
    // "\" becomes "/", and a URL under a connection's remote prefix becomes the local mirror path.
    static TBString NormalizeURL(TBString const& url);
    // The reverse of NormalizeURL: a path in a mirror folder becomes the remote URL again.
    static TBString DenormalizeURL(TBString const& url);

    [[nodiscard]] static u32 OpenRead(TBString const& url, TBObjectDeleteHandler<TBStream>& out,
                                      R<TBStreamCallback> const& callback);
    [[nodiscard]] static u32 GetFolders(TBString const& url, TBTList<TBString>& list);
    // Canonical form in place: "/" separators, no "/./" steps, no trailing "/", and the
    // factory's own spelling of the path.
    [[nodiscard]] static u32 GetCanonicalURL(TBString& url);
    // out = 1 when the URL names an existing stream; 1 when the question cannot be answered.
    [[nodiscard]] static u32 IsStream(TBString const& url, u32& out);

    // prefix -> factory, in registration order (the order of lookup).
    static TBTDictionary<TBString, R<TBStreamFactory>>& GetFactories();
    static TBTHashtable<R<TBStreamAccessListener>>& GetListeners();

    // Connection aliases are built at their first use from the string list "Connexions" of the
    // settings pair ("TBCtrlStreamFilter", "Connexions").
    // Builds the alias tables from "name:remote" entries (normally the "Connexions" setting);
    // entries whose mirror folder does not exist are skipped.
    static void SetAliases(TBTList<TBString> const& connexions);
};
