// What the installer's benchmarks share: the installer over a bundle, and an install root that
// every side starts from alike.
#pragma once

#include "TBBenchProcess.h"
#include "TBError.h"
#include "TBInstallUI.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace TBBench
{

// Removes what the last side installed below root and writes back what is pending, so that no
// side pays for another's writes.
inline void EmptyInstallRoot(std::string const& root)
{
    if (!Run({"rm", "-rf", root + "/Applications"}))
    {
        fprintf(stderr, "cannot empty %s\n", root.c_str());
        exit(1);
    }
    sync();
}

// An installer of the bundle whose resources folder is resources.
inline void UseBundle(TBInstallUI& installer, std::string const& resources)
{
    installer.SetResourcesFolderForTesting(
        TBFilePath(TBString::FromBytes(resources.c_str(), TBString::kEncodingUTF8)));
}

// Ends the program when failed: a side that failed measured nothing.
inline void ExitIfFailed(bool failed, char const* what)
{
    if (!failed)
        return;
    fprintf(stderr, "%s: %s\n", what, TBFilePath(TBError::GetCurrent().GetMessage()).ToUTF8().c_str());
    exit(1);
}

} // namespace TBBench
