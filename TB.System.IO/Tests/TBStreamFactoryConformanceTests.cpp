// The shared stream factory suite against the basic factory's local files and its "#"
// resources. The repository's factory runs it in the repository client's tests.
#include "TBStreamFactoryConformance.h"

namespace
{
// The standard items as files of a temporary folder, written straight to disk.
class TBStreamConformanceFileSubject : public TBStreamConformanceSubject
{
public:
    bool Prepare() override
    {
        protocol = "file://";
        folder = m_dir.File("items");
        subFolder = folder + "/sub";
        items = TBStreamConformanceStandardItems(folder);
        oddPath = folder + "/" + TBStreamConformanceOddName();
        deletingNothingFails = false;
        if (TBTestTempDir::Run("mkdir -p '" + subFolder + "'") != 0)
            return false;
        for (TBStreamConformanceItem const& item : items)
            TBTestWriteFile(item.path, item.bytes);
        return TBTestReadFile(items[1].path) == items[1].bytes;
    }

private:
    TBTestTempDir m_dir;
};

// Resources are built into the program and read-only: the items are resources that exist, with
// the bytes of their files in the source tree. None is empty or has an odd name.
class TBStreamConformanceResourceSubject : public TBStreamConformanceSubject
{
public:
    bool Prepare() override
    {
        protocol = "#";
        folder = "NLS";
        subFolder = "NLS/French";
        for (char const* path : {"NLS/TBKey.txt", "Style/Default.xml", "NLS/French/TBUIImage.txt"})
            items.push_back({path, TBTestReadFile(TBTestSourceDir() + "/Resources/" + path)});
        writable = false;
        readOnlyError = "Write.ResourcesAreReadOnly";
        caseBlind = true;
        dates = Dates::OfTheProgram;
        for (TBStreamConformanceItem const& item : items)
            if (item.bytes.empty())
                return false;
        return true;
    }
};

std::unique_ptr<TBStreamConformanceSubject> TBStreamConformanceMakeFile()
{
    return std::make_unique<TBStreamConformanceFileSubject>();
}

std::unique_ptr<TBStreamConformanceSubject> TBStreamConformanceMakeResource()
{
    return std::make_unique<TBStreamConformanceResourceSubject>();
}
} // namespace

INSTANTIATE_TEST_SUITE_P(File, TBStreamFactoryConformance, ::testing::Values(&TBStreamConformanceMakeFile));
INSTANTIATE_TEST_SUITE_P(Resource, TBStreamFactoryConformance,
                         ::testing::Values(&TBStreamConformanceMakeResource));
