#pragma once
#include <string>

// A fresh folder under the system temp folder, removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& data);
// Path of a file in tests/tessik/data.
std::string DataFile(const std::string& name);
