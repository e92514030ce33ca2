#include "store/config.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

Config::Config(const std::string& path) : path_(path)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::cerr << "cannot open input file '" << path << "'" << std::endl;
        std::exit(2);
    }
    Read(f);
    std::fclose(f);
}

Config::~Config() = default;

const Config* Config::Group(const std::string& name) const
{
    auto it = groups_.find(name);
    return it == groups_.end() ? nullptr : it->second.get();
}

std::string Config::GetValue(const std::string& name) const
{
    auto it = values_.find(name);
    if (it == values_.end()) {
        std::cerr << "the key '" << name << "' is missing in the file '" << path_ << "'"
                  << std::endl;
        std::exit(4);
    }
    return it->second;
}

void Config::Read(std::FILE* file)
{
    std::vector<Config*> open{this};
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file)) {
        const std::string line(buffer);
        const bool closes = line.find(')') != std::string::npos;
        if (line.size() > 2 && line[0] != '#' && !closes) {
            std::string name, value;
            SplitNameValue(line, name, value);
            // A value of nothing but blanks and the line end is empty: the file's own form
            // "password = " must read back as the empty password it stands for, not as the
            // one character that trimming leaves.
            if (value.find_first_not_of(" \t\r\n") == std::string::npos)
                value.clear();
            Config* inner = open.back();
            if (value == "(") {
                auto child = std::unique_ptr<Config>(new Config);
                child->path_ = path_;
                Config* raw = child.get();
                inner->groups_[name] = std::move(child);
                open.push_back(raw);
            } else {
                for (Config* g : open)
                    value = ExpandVariables(value, *g);
                inner->values_[name] = value;
            }
        }
        // A closing line with only the file-level group open is ignored, so that the file
        // level keeps receiving properties.
        if (!line.empty() && line[0] != '#' && closes && open.size() > 1)
            open.pop_back();
    }
}

void Config::SplitNameValue(const std::string& line, std::string& name, std::string& value)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        name = Trim(line);
        value.clear();
        return;
    }
    if (eq <= 1) {
        name.clear();
        value = Trim(line.substr(eq + 1));
        return;
    }
    name = Trim(line.substr(0, eq - 1));
    value = Trim(line.substr(eq + 1));
}

std::string Config::Trim(const std::string& text)
{
    // Each step acts only while the text has more than one character.
    std::string s = text;
    while (s.size() > 1 && (s.front() == ' ' || s.front() == '\t'))
        s.erase(0, 1);
    while (s.size() > 1
           && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    if (s.size() > 1 && s.front() == '"')
        s.erase(0, 1);
    if (s.size() > 1 && s.back() == '"')
        s.pop_back();
    return s;
}

std::string Config::ExpandVariables(const std::string& value, const Config& group)
{
    std::string out = value;
    // A value that refers to itself again after expansion would grow for ever; the passes stop
    // after a bound well above any real file's needs.
    for (int pass = 0; pass < 100; ++pass) {
        bool changed = false;
        for (const auto& [n, v] : group.values_) {
            const std::string ref = "%" + n + "%";
            const auto at = out.find(ref);
            if (at != std::string::npos) {
                out.replace(at, ref.size(), v);
                changed = true;
            }
            if (out.size() > 65536)
                return out;
        }
        if (!changed)
            break;
    }
    return out;
}
