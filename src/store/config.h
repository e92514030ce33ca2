#pragma once
// Reader of property files (db.properties): "name = value" lines, "#" comment lines, nested
// groups opened by "name = (" and closed by a line holding ")", and %name% references.
#include <map>
#include <memory>
#include <string>
#include <vector>

class Config {
public:
    // Reads the whole file. A file that cannot be opened ends the process with exit code 2,
    // after "cannot open input file '<path>'" on the error stream.
    explicit Config(const std::string& path);
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // The value of a name in this group's own map. When it is absent, the file's path and the
    // missing name go to the error stream and the process ends with exit code 4.
    std::string GetValue(const std::string& name) const;

    // Lookups that do not end the process.
    bool HasValue(const std::string& name) const { return values_.count(name) != 0; }
    const Config* Group(const std::string& name) const;
    const std::map<std::string, std::string>& Values() const { return values_; }

    // The reading steps.
    static void SplitNameValue(const std::string& line, std::string& name, std::string& value);
    static std::string Trim(const std::string& text);
    static std::string ExpandVariables(const std::string& value, const Config& group);

private:
    Config() = default;
    void Read(std::FILE* file);

    std::string path_; // the file read (a group carries its file's path)

    std::map<std::string, std::string> values_;
    std::map<std::string, std::unique_ptr<Config>> groups_;
};
