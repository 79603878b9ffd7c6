// tbcm:// paths from arbitrary bytes, over a small tree of the in-memory repository double: cutting
// a path into its base and the rest never crashes and fails with a record, and a canonical name,
// resolved again, is itself.
#include "TBCMOperators.h"
#include "TBCMRootKeys.h"
#include "TBCMTestRepository.h"
#include "TBError.h"
#include "TBFoundationClasses.h"
#include "TBGlobalLock.h"
#include "TBStreamBufferConst.h"
#include "TBStreamFactoryCM.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// URL access to resources and files, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{

struct Tree
{
    Tree()
    {
        TBCMWorkspace workspace;
        workspace.name = name;
        workspace.root = TBCMDocument(GetNamedRootKey(), 1);
        repository.workspaceInfo["Local"] = workspace;
        // Registered: no cross-reference files.
        (void)repository.RegisterWorkspace(name);
        for (char16_t const* path :
             {u"A/B/f.txt", u"A/g.TXT", u"A/B/C/deep.xml", u"Z/h", u"a b/\u00e9t\u00e9.png"})
        {
            TBCMDocument file;
            TBStreamBufferConst content(reinterpret_cast<u8 const*>("x"), 1);
            if (operators.ResolveFile(name, TBString(path), file, TBCMDocument(), TBCMOperators::kModeCreate,
                                      nullptr) ||
                operators.CreateDocument(name, file, content))
                abort();
        }
        if (repository.Commit(operators.GetTransaction()))
            abort();
        operators.Reset(0);
        TBString folder(u"A");
        if (operators.ResolveDirectory(name, folder, a, TBCMDocument(), TBCMOperators::kModeFind, nullptr))
            abort();
    }
    TBString name = u"Local";
    TBCMTestRepository repository;
    TBCMOperators operators{R<TBCMRepository>(&repository)};
    TBCMDocument a;
};

char16_t const* const kProtocols[] = {u"tbcm://doc/name/", u"tbcm://app/", u"tbcm://doc/id/", u"tbcm://iter/",
                                      u"file://"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    static Tree& tree = *new Tree();
    if (size < 1 || size > 8192)
        return 0;
    TBError::GetCurrent().GetErrors().RemoveAll();
    // Every input resolves from the listings, not from what the one before it left in the path cache.
    tree.operators.Reset(0);
    // First byte: the protocol, and whether a doc/id path starts with the key of folder A.
    TBString const protocol(kProtocols[(data[0] & 7) % 5]);
    std::string const bytes(reinterpret_cast<char const*>(data + 1), size - 1);
    TBString path = TBString::FromBytes(bytes.c_str(), TBString::kEncodingUTF8);
    if ((data[0] & 8) && protocol == u"tbcm://doc/id/")
        path = tree.a.ToString() + path;

    TBFilePath rest = path;
    TBCMDocument base;
    if (TBStreamFactoryCM::ExtractDataFromPath(protocol, rest, base))
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
    }
    else if (base.GetDirectoryFlag() != 1 || (protocol == u"tbcm://doc/id/") == base.IsNull())
        abort();

    TBString canonical = path;
    TBError::GetCurrent().GetErrors().RemoveAll();
    if (TBStreamFactoryCM::GetCanonicalName(tree.operators, tree.name, protocol, canonical))
    {
        if (TBError::GetCurrent().GetErrors().GetCount() == 0)
            abort();
        return 0;
    }
    TBString again = canonical;
    if (TBStreamFactoryCM::GetCanonicalName(tree.operators, tree.name, protocol, again) || again != canonical)
        abort();
    return 0;
}
