// The installer tests' bundle: a product bundle in a temporary folder with its resources, an
// install root beside it, and a loopback server for the files the download list names.
#pragma once

#include <gtest/gtest.h>

#include "Support/TBHttpTestServer.h"
#include "TBEventSource.h"
#include "TBInstallUI.h"
#include "TBSettings.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamCursor.h"
#include "TBStreamHttp.h"
#include "TBStreamTestSupport.h"
#include "TBTestProcess.h"
#include "TBTestWaitUntil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Bytes that differ from one offset to the next, so a shifted or cut copy shows.
inline std::string TBInstallTestData(size_t n, unsigned seed)
{
    std::string data(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : data)
    {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return data;
}

// The "executable" form: 4-byte little-endian length, then zlib data.
inline std::string TBInstallTestBlob(std::string const& data)
{
    TBStreamBufferConst source(data.data(), u32(data.size()));
    TBStreamBufferMemory blob;
    EXPECT_EQ(TBStreamCursor::Compress(source, blob, TBStreamCursor::kCompressDefault), 0u);
    return TBTestBytes(blob);
}

inline bool TBInstallTestIsLink(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The text of a symbolic link; empty when the path is none.
inline std::string TBInstallTestLinkText(std::string const& path)
{
    char text[4096];
    ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

// Every entry below folder, one line each in name order: a file with its bytes' length and a
// digest-like sum, a link with its text, a folder by its name; "(none)" when folder is missing.
inline std::string TBInstallTestTree(std::string const& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return "(none)";
    std::vector<std::string> lines;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        std::string const path = it->path().string();
        std::string line = path.substr(folder.size());
        if (it->is_symlink())
        {
            line += " -> " + TBInstallTestLinkText(path);
        }
        else if (it->is_directory())
        {
            line += "/";
        }
        else
        {
            std::string const data = TBTestReadFile(path);
            unsigned sum = 0;
            for (char c : data)
                sum = sum * 31 + u8(c);
            line += " " + std::to_string(data.size()) + " " + std::to_string(sum);
        }
        lines.push_back(line);
    }
    if (error)
        return "(unreadable)";
    std::sort(lines.begin(), lines.end());
    std::string tree;
    for (std::string const& line : lines)
        tree += line + "\n";
    return tree;
}

// TBInstallTestTree with the permission bits of the folder and of every folder below it ("/ 750",
// "/Contents/ 700"): the tree as installed, folders that hold nothing included.
inline std::string TBInstallTestTreeWithModes(std::string const& folder)
{
    std::string tree = TBInstallTestTree(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return tree;
    auto mode = [](std::string const& path)
    {
        struct stat st;
        char text[16];
        snprintf(text, sizeof text, " %o", lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u);
        return std::string(text);
    };
    std::vector<std::string> lines{"/" + mode(folder)};
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_symlink() && it->is_directory())
            lines.push_back(it->path().string().substr(folder.size()) + "/" + mode(it->path().string()));
    }
    std::sort(lines.begin(), lines.end());
    for (std::string const& line : lines)
        tree += line + "\n";
    return tree;
}

inline int TBInstallTestMode(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// One record of a download list.
inline std::string TBInstallTestRecord(std::string const& url, std::string const& path,
                                       std::string const& mode, size_t size)
{
    return url + "\n" + path + "\n" + mode + "\n" + std::to_string(size) + "\n";
}

class TBInstallTestBundle
{
public:
    TBInstallTestBundle()
    {
        for (std::string const& folder : {Resources(), Served(), Root()})
        {
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            EXPECT_FALSE(error) << folder << ": " << error.message();
        }
        WriteResource("installroot", Root() + "\n");
    }

    std::string Folder() const { return m_dir.File("Product.app"); }
    std::string Resources() const { return m_dir.File("Product.app/Contents/Resources"); }
    std::string Served() const { return m_dir.File("served"); }
    std::string Root() const { return m_dir.File("root"); }
    std::string Outside() const { return m_dir.File("outside"); }
    std::string Temp(std::string const& name) const { return m_dir.File(name); }

    // A file of the bundle's resources, its folders made.
    void WriteResource(std::string const& relative, std::string const& data) const
    {
        Write(Resources() + "/" + relative, data);
    }
    // A file the server hands out.
    void Serve(std::string const& relative, std::string const& data) const
    {
        Write(Served() + "/" + relative, data);
    }
    void WriteRoot(std::string const& relative, std::string const& data) const
    {
        Write(Root() + relative, data);
    }
    std::string ReadRoot(std::string const& relative) const { return TBTestReadFile(Root() + relative); }

    // The names in a folder below the root, sorted, leftovers of a safe write included.
    std::string ListRoot(std::string const& relative) const
    {
        std::string output;
        TBTestRun({"/bin/ls", "-A", Root() + relative}, output);
        return output;
    }

    // Without a shell: a shell and two programs per file were most of some tests' time.
    static void Write(std::string const& path, std::string const& data)
    {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        EXPECT_FALSE(error) << path << ": " << error.message();
        TBTestWriteFile(path, data);
    }

    // Over TLS, which programs must come with; the test's own authority is trusted meanwhile.
    // options: more of the server's ("--fault", "--rate").
    bool StartServer(std::vector<std::string> const& options = {})
    {
        std::vector<std::string> args = {"--root",           Served(), "--cert",
                                         m_ca.GetCertFile(), "--key",  m_ca.GetKeyFile()};
        args.insert(args.end(), options.begin(), options.end());
        if (!m_ca.Make("localhost") ||
            !m_server.StartScript("TB.Install.UI.Mac/Tests/Python/TBInstallFileServer.py", args))
            return false;
        m_trust.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile()));
        return true;
    }
    std::string Url(std::string const& path) const { return m_server.Url(path, true); }

    // The download list's one record: size bytes served slowly enough to be watched (200,000
    // bytes a second) into /Applications/Foo.app/slow.bin. data: the bytes. Starts the server.
    bool ListSlowDownload(size_t size, unsigned seed, std::string& data)
    {
        data = TBInstallTestData(size, seed);
        Serve("slow.bin", data);
        if (!StartServer({"--rate", "200000"}))
            return false;
        WriteResource("todownload",
                      TBInstallTestRecord(Url("/slow.bin"), "/Applications/Foo.app/slow.bin", "plain", size));
        return true;
    }
    std::string CaFile() const { return m_ca.GetCaFile(); }

    // Foo.app of the Installs tree, whose program makes a file when it is started: the file's path.
    std::string WriteStartedApplication() const
    {
        std::string const started = Temp("started");
        std::string const program = "Installs/Applications/Foo.app/Contents/MacOS/Foo";
        WriteResource(program, "#!/bin/sh\ntouch '" + started + "'\n");
        EXPECT_EQ(chmod((Resources() + "/" + program).c_str(), 0755), 0);
        return started;
    }

private:
    TBTestTempDir m_dir;
    TBHttpTest::TBHttpTestCA m_ca;
    TBHttpTest::TBHttpTestServer m_server;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_trust;
};
