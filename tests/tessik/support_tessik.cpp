/*
 * Gives tests a temp folder that lives as long as its object, and reads and writes whole files in
 * binary, so line ends stay as they are.
 */
#include "support_tessik.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tessik_XXXXXX").string();
    // mkdtemp fills in the X characters in place. When it fails, path_ stays empty and the
    // destructor removes nothing.
    if (char* p = mkdtemp(tmpl.data())) path_ = p;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failures without throwing, which a destructor must not
    // do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string DataFile(const std::string& name)
{
    const char* root = std::getenv("VELOTRA_SOURCE_DIR");
    std::string base = root ? root : ".";
    return base + "/tests/tessik/data/" + name;
}
