// The codec (split, join, conversions), file access and the load sequence.
#include "game/state/iniHelper.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"

iniHelper* iniHelper::instance_ = nullptr;

namespace {

std::string& configName()
{
    static std::string name = "globalconfig.qel";
    return name;
}

template <class Out, class Convert>
void splitInto(const std::string& text, const std::string& sep, Out& out, Convert convert)
{
    // Separators are one character; an empty separator cannot cut anything.
    if (sep.empty()) {
        out.push_back(convert(text));
        return;
    }
    size_t start = 0;
    for (size_t p = text.find(sep, start); p != std::string::npos; p = text.find(sep, start)) {
        out.push_back(convert(text.substr(start, p - start)));
        start = p + sep.size();
    }
    out.push_back(convert(text.substr(start)));
}

template <class T, class Show>
std::string join(const std::vector<T>& values, const std::string& sep, Show show)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += sep;
        out += show(values[i]);
    }
    return out;
}

}  // namespace

iniHelper* iniHelper::getInstance()
{
    if (!instance_) {
        instance_ = new iniHelper();
        instance_->initData();
    }
    return instance_;
}

void iniHelper::resetForTests()
{
    if (instance_) instance_->release();
    instance_ = nullptr;
}

void iniHelper::setConfigFileName(std::string name) { configName() = std::move(name); }
const std::string& iniHelper::configFileName() { return configName(); }

void iniHelper::split(const std::string& text, const std::string& sep, std::vector<std::string>& out)
{
    splitInto(text, sep, out, [](std::string s) { return s; });
}

void iniHelper::split(const std::string& text, const std::string& sep, std::vector<int>& out)
{
    splitInto(text, sep, out, [](const std::string& s) { return string2int(s); });
}

std::string iniHelper::vector2string(const std::vector<int>& values, const std::string& sep)
{
    return join(values, sep, [](int v) { return int2string(v); });
}

std::string iniHelper::vector2string(const std::vector<std::string>& values, const std::string& sep)
{
    return join(values, sep, [](const std::string& s) { return s; });
}

std::string iniHelper::vector2string(const std::vector<std::vector<int>>& entries)
{
    return join(entries, ",", [](const std::vector<int>& e) { return vector2string(e, "|"); });
}

std::vector<std::string> iniHelper::FixVectorData(const std::vector<std::string>& pieces)
{
    std::vector<std::string> out;
    for (const auto& p : pieces)
        if (p.empty() || p[0] != '#') out.push_back(p);
    return out;
}

int iniHelper::string2int(const std::string& s)
{
    // atoi as the C library does it (strtol narrowed to int), without atoi's
    // undefined behaviour on overflow.
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

long iniHelper::string2long(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

float iniHelper::string2float(const std::string& s)
{
    double d = std::strtod(s.c_str(), nullptr);
    // Narrowing a double beyond the float range is undefined; saturate to
    // infinity as the hardware would.
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

std::string iniHelper::int2string(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

std::string iniHelper::long2string(long v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", v);
    return buf;
}

std::string iniHelper::char2string(const char* s) { return s ? std::string(s) : std::string(); }

void iniHelper::string_replace(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return;
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

std::string iniHelper::fixString(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    if (out.empty()) return out;
    if (out.size() >= 3 && static_cast<unsigned char>(out[0]) == 0xEF && static_cast<unsigned char>(out[1]) == 0xBB &&
        static_cast<unsigned char>(out[2]) == 0xBF)
        return out.substr(3);
    return out;
}

std::string iniHelper::readDataFromFile(const std::string& name)
{
    bool ok = false;
    std::string bytes = kf::FileUtils::getInstance()->getFileData(name, false, &ok);
    if (!ok || bytes.empty()) {
        kf::log("wo  kao haishi  mei you wenjian ");
        bytes.clear();
    }
    return fixString(bytes);
}

std::string iniHelper::readSaveDataFromFile(const std::string& name)
{
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + name;
    bool ok = false;
    std::string bytes = kf::FileUtils::getInstance()->getFileData(path, false, &ok);
    if (!ok) {
        if (name == "rec.qel") {
            Data::getInstance()->AddHttpQuery_save("1");
            return defaultSaveRecord();
        }
        if (name == "query.qel") return {};
        bytes.clear();
    }
    std::string text = fixString(bytes);
    kf::log("has read content = %s", text.c_str());
    return text;
}

bool iniHelper::writeDataToFile(const std::string& name, const std::string& text)
{
    std::string path = kf::FileUtils::getInstance()->getWritablePath() + name;
    return kf::FileUtils::writeFileAtomic(path, text);
}

void iniHelper::initQueryData(const std::string& text)
{
    kf::log("init Query Data");
    // An empty store is an empty queue (not one empty query).
    std::vector<std::string> list;
    if (!text.empty()) split(text, ";", list);
    Data::getInstance()->setHttpQuery_save(list);
}

void iniHelper::initData()
{
    defaultSaveRecord();  // the default record exists from here on
    initQueryData(readSaveDataFromFile("query.qel"));

    const std::string& name = configFileName();
    std::string config = readDataFromFile(name);
    initGlobalData(config);
    configStatus_ = ConfigStatus{};
    configStatus_.loaded = true;
    configStatus_.file = name;
    size_t sections = FixVectorData([&] {
                          std::vector<std::string> s;
                          split(config, ";", s);
                          return s;
                      }()).size();
    if (config.empty()) {
        configStatus_.problem = "the file is missing or empty";
    } else if (sections < 19) {
        configStatus_.problem = "the file has " + std::to_string(sections) + " sections and the game needs 19";
    } else {
        configStatus_.usable = true;
    }
    if (!configStatus_.usable)
        kf::log("configuration %s cannot be used: %s", name.c_str(), configStatus_.problem.c_str());

    loadSaveRecord();
}
