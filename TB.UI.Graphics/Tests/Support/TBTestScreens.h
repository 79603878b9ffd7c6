// The looks the tests keep: each picture under its name in the build folder's "screens" folder
// (TB_BINARY_DIR), and one page, screens/index.html, that shows every picture there with its
// name, so that a changed look is seen at a glance. Test programs run side by side: each keeps
// its own files and writes the page anew from what the folder holds, through a rename.
#pragma once

#include "TBTestPng.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// The folder, made when needed; empty when the build folder is not known.
inline std::string TBTestScreensFolder()
{
    char const* build = getenv("TB_BINARY_DIR");
    if (build == nullptr || *build == 0)
        return std::string();
    std::string const folder = std::string(build) + "/screens";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::string() : folder;
}

inline void TBTestWriteScreensPage(std::string const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->path().extension() == ".png")
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Screens</title>\n"
                       "<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;"
                       "vertical-align:top;margin:8px;padding:8px;background:#fff}img{border:1px solid #888;"
                       "image-rendering:pixelated}</style></head>\n<body>\n<h1>Screens</h1>\n";
    for (std::string const& name : names)
        page += "<figure><img src=\"" + name + "\" alt=\"" + name + "\"><figcaption>" + name +
                "</figcaption></figure>\n";
    page += "</body></html>\n";
    std::string const temporary = folder + "/.index." + std::to_string(getpid()) + ".html";
    std::ofstream(temporary, std::ios::binary) << page;
    std::filesystem::rename(temporary, folder + "/index.html", error);
}

// A picture (0xAARRGGBB words, rows from the top, alpha ignored) kept as screens/name.
inline void TBTestKeepScreen(std::vector<uint32_t> const& argb, int width, int height,
                             std::string const& name)
{
    std::string const folder = TBTestScreensFolder();
    if (folder.empty())
        return;
    TBTestPngImage png;
    png.width = width;
    png.height = height;
    png.colorType = 2;
    for (uint32_t p : argb)
        for (int shift : {16, 8, 0})
            png.samples.push_back(u16((p >> shift) & 0xFF));
    std::string const temporary = folder + "/." + name + "." + std::to_string(getpid());
    std::ofstream(temporary, std::ios::binary) << TBTestPngEncode(png);
    std::error_code error;
    std::filesystem::rename(temporary, folder + "/" + name, error);
    TBTestWriteScreensPage(folder);
}

// A PNG file made elsewhere (a screenshot program's), kept as screens/name.
inline void TBTestKeepScreenFile(std::string const& file, std::string const& name)
{
    std::string const folder = TBTestScreensFolder();
    if (folder.empty())
        return;
    std::string const temporary = folder + "/." + name + "." + std::to_string(getpid());
    std::error_code error;
    std::filesystem::copy_file(file, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (!error)
        std::filesystem::rename(temporary, folder + "/" + name, error);
    TBTestWriteScreensPage(folder);
}
