// keepfire_assetgen <manifest> <output folder> [--list]
//
// Writes every asset of the manifest into the output folder: pictures, frame
// atlases (each frame also as its own picture), bitmap fonts, armatures and
// sounds, plus ".families" (each "%d" family with its number ranges, read by
// the asset check). Work is spread over the machine's cores; the output does
// not depend on the order in which it is done. --list prints the file names
// that would be written and writes nothing; --sheet draws a contact sheet of
// pictures (see Sheet.cpp).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "ArmatureGen.h"
#include "Font.h"
#include "Manifest.h"
#include "Output.h"
#include "Recipes.h"
#include "Sound.h"

using namespace assetgen;

namespace {

using Job = std::function<bool(std::string&)>;

// Runs the jobs on the calling thread plus threads - 1 helpers and returns only when all of them
// have finished. A failing job does not stop the rest, so one run reports the error of each job
// that fails; the result is false if any did. Jobs start in index order but may finish in any
// order, so none may rely on another from the same call.
bool runJobs(const std::vector<Job>& jobs, unsigned threads)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex logMutex;
    auto worker = [&] {
        // The atomic increment hands out each index once. With 3 jobs and 2 threads the workers
        // claim 0, 1 and 2 between them, then draw 3 and 4, which are past the end and stop both
        // loops.
        for (size_t i; (i = next++) < jobs.size();) {
            std::string error;
            if (!jobs[i](error)) {
                // Held while printing so that messages from different threads do not mix.
                std::lock_guard<std::mutex> lock(logMutex);
                std::fprintf(stderr, "assetgen: %s\n", error.c_str());
                ok = false;
            }
        }
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too; with threads equal to 1 no helper is
    // started.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers use next, ok, logMutex and jobs by reference, so they must all end before this
    // function returns.
    for (auto& t : pool) t.join();
    return ok;
}

}  // namespace

namespace assetgen {
int contactSheet(const std::string& folder, const std::string& out, const std::vector<std::string>& names);
}

namespace {

// Case-sensitive, and at least one character must precede the extension. Pictures for which this
// is false are written as PNG.
bool isJpeg(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0; }

}  // namespace

int main(int argc, char** argv)
{
    // Tested before the ordinary arguments because this mode reads no manifest: folder, output,
    // then any number of picture names, possibly none.
    if (argc >= 4 && std::string(argv[1]) == "--sheet")
        return contactSheet(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    if (argc < 3) {
        std::fprintf(stderr, "usage: keepfire_assetgen <manifest> <output folder> [--list]\n");
        return 2;
    }
    bool listOnly = argc > 3 && std::string(argv[3]) == "--list";
    auto started = std::chrono::steady_clock::now();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    Manifest manifest;
    std::string error;
    if (!manifest.parse(text.str(), error)) {
        std::fprintf(stderr, "assetgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string outDir = std::string(argv[2]) + "/";
    const auto& table = recipes();

    // Check the manifest before drawing anything.
    std::map<std::string, std::string> atlasTexture;  // plist -> page picture
    std::set<std::string> names;
    // Kept in manifest order, which is the order --list prints.
    std::vector<std::string> outputs;
    for (auto& e : manifest.entries) {
        // Names become output paths, so a repeated one would have two parallel jobs writing the
        // same file.
        if (!names.insert(e.name).second) {
            std::fprintf(stderr, "assetgen: line %d: %s listed twice\n", e.line, e.name.c_str());
            return 1;
        }
        if (e.kind == "picture") {
            // Checked here so that the drawing job can look the recipe up with at() without it
            // throwing.
            if (!table.count(e.recipe) || e.w <= 0 || e.h <= 0) {
                std::fprintf(stderr, "assetgen: line %d: %s needs a size and a known recipe ('%s')\n", e.line,
                             e.name.c_str(), e.recipe.c_str());
                return 1;
            }
            outputs.push_back(e.name);
        } else if (e.kind == "atlas") {
            atlasTexture[e.name] = e.get("texture");
            outputs.push_back(e.name);
            outputs.push_back(e.get("texture"));
        } else if (e.kind == "font") {
            outputs.push_back(e.name);
            // The companion name is predicted from the stem: "a.fnt" gives "a.png". The font job
            // writes under the page name returned by makeFont, so the two must agree for --list to
            // be right. The same holds for the armature names below.
            outputs.push_back(e.name.substr(0, e.name.rfind('.')) + ".png");
        } else if (e.kind == "armature") {
            std::string stem = e.name.substr(0, e.name.rfind('.'));
            outputs.push_back(e.name);
            outputs.push_back(stem + ".plist");
            outputs.push_back(stem + ".png");
        } else if (e.kind == "sound" || e.kind == "music") {
            outputs.push_back(e.name);
        } else if (e.kind == "family") {
            // Dropping the name lets a later entry that really makes this member use it without
            // being reported as listed twice.
            names.erase(e.name);  // a declaration only: its members are other entries
        } else {
            std::fprintf(stderr, "assetgen: line %d: unknown kind '%s'\n", e.line, e.kind.c_str());
            return 1;
        }
    }
    // A second pass, because a picture may stand in the manifest before the atlas it joins.
    for (auto& e : manifest.entries)
        if (e.has("atlas") && !atlasTexture.count(e.get("atlas"))) {
            std::fprintf(stderr, "assetgen: line %d: atlas %s is not declared\n", e.line, e.get("atlas").c_str());
            return 1;
        }
    // Built once all outputs are known, so a family member may also be a derived file such as an
    // atlas texture.
    std::set<std::string> written(outputs.begin(), outputs.end());
    for (auto& e : manifest.entries)
        if (e.kind == "family" && !written.count(e.name)) {
            std::fprintf(stderr, "assetgen: line %d: family member %s is not made by any entry\n", e.line, e.name.c_str());
            return 1;
        }
    // Comes after the checks, so a manifest that fails them also fails with --list.
    if (listOnly) {
        for (auto& o : outputs) std::printf("%s\n", o.c_str());
        return 0;
    }

    // Phase 1: pictures, fonts, armatures and sounds, in parallel.
    std::vector<SurfacePtr> drawn(manifest.entries.size());
    // The jobs hold references to drawn, manifest, table and outDir, which must therefore outlive
    // both runs. Each picture job fills only its own slot of drawn, and the vector is never
    // resized, so no lock is needed.
    std::vector<Job> jobs;
    for (size_t i = 0; i < manifest.entries.size(); ++i) {
        const Entry& e = manifest.entries[i];
        if (e.kind == "picture") {
            // The index is captured by value because the loop moves on before the job runs; the
            // entry is fetched again from it rather than through the loop's own reference.
            jobs.push_back([&, i](std::string& err) {
                const Entry& en = manifest.entries[i];
                auto canvas = std::make_unique<Canvas>(en.w, en.h);
                table.at(en.recipe)(*canvas, en);
                cairo_surface_t* s = canvas->surface();
                // Done before the surface is stored and written, so the separate picture and the
                // atlas frame both come out grey.
                if (en.num("grey", 0) > 0) greyOut(s);
                // The canvas is destroyed when the job ends; the extra cairo reference keeps the
                // pixels alive for the atlas phase.
                drawn[i] = makeSurface(cairo_surface_reference(s));
                return isJpeg(en.name) ? writeJpeg(s, outDir + en.name, err) : writePng(s, outDir + en.name, err);
            });
        } else if (e.kind == "font") {
            jobs.push_back([&, i](std::string& err) {
                const Entry& en = manifest.entries[i];
                FontResult f = makeFont(en);
                return writePng(f.page.get(), outDir + f.pageName, err) && writeFile(outDir + en.name, f.fnt, err);
            });
        } else if (e.kind == "armature") {
            jobs.push_back([&, i](std::string& err) {
                const Entry& en = manifest.entries[i];
                ArmatureResult a = makeArmature(en);
                SurfacePtr page = packAtlas(a.parts);
                int w = cairo_image_surface_get_width(page.get()), h = cairo_image_surface_get_height(page.get());
                // The chain stops at the first failed write, so the JSON is written only after its
                // picture and plist.
                return writePng(page.get(), outDir + a.textureName, err) &&
                       writeFile(outDir + a.plistName, atlasPlist(a.parts, a.textureName, w, h), err) &&
                       writeFile(outDir + en.name, a.json, err);
            });
        } else if (e.kind == "sound" || e.kind == "music") {
            jobs.push_back([&, i](std::string& err) {
                const Entry& en = manifest.entries[i];
                std::string bytes;
                if (en.kind == "music") {
                    if (!encodeMp3(synthMusic(int(en.num("theme", 0))), kSoundRate, bytes, err)) return false;
                } else {
                    std::vector<float> s = synthEffect(en);
                    // Sound recipes are not checked with the manifest above; an unknown one shows
                    // up here as an empty sample list.
                    if (s.empty()) {
                        err = en.name + ": unknown sound recipe '" + en.recipe + "'";
                        return false;
                    }
                    // The serial comes from the name, so it does not depend on job order. The mask
                    // keeps the low 31 bits, so it is never negative: 0x80000005 becomes 5.
                    if (!encodeOgg(s, kSoundRate, int(hashName(en.name) & 0x7fffffff), bytes, err)) return false;
                }
                return writeFile(outDir + en.name, bytes, err);
            });
        }
    }
    // hardware_concurrency() may return 0 when the count is unknown, which becomes 1 here; 16
    // cores are capped at 8.
    unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // A failure ends the run here because the atlases need the drawn surfaces. Files already
    // written stay in the folder.
    if (!runJobs(jobs, threads)) return 1;

    // Phase 2: the frame atlases from the pictures that join them.
    jobs.clear();
    for (auto& [plist, texture] : atlasTexture) {
        // The names are captured as copies with initialisers because C++17 lambdas cannot capture
        // structured bindings directly.
        jobs.push_back([&, plist = plist, texture = texture](std::string& err) {
            std::vector<AtlasFrame> frames;
            // Walks the manifest rather than completion order, so the frames reach packAtlas in
            // the same order on every run.
            for (size_t i = 0; i < manifest.entries.size(); ++i)
                if (manifest.entries[i].get("atlas") == plist) frames.push_back({manifest.entries[i].name, drawn[i]});
            SurfacePtr page = packAtlas(frames);
            int w = cairo_image_surface_get_width(page.get()), h = cairo_image_surface_get_height(page.get());
            return writePng(page.get(), outDir + texture, err) &&
                   writeFile(outDir + plist, atlasPlist(frames, texture, w, h), err);
        });
    }
    if (!runJobs(jobs, threads)) return 1;

    // The families and their ranges, for the asset check.
    std::string families;
    // Keyed by family, so the lines come out sorted by name whatever the manifest order.
    std::map<std::string, std::vector<std::pair<int, int>>> ranges;
    for (auto& e : manifest.entries) {
        if (e.idx.empty()) continue;
        auto& r = ranges[e.family];
        // The first member fixes how many ranges the family has. The starting pair is inverted, so
        // the first index replaces both ends.
        if (r.empty()) r.assign(e.idx.size(), {1 << 30, -(1 << 30)});
        for (size_t k = 0; k < e.idx.size() && k < r.size(); ++k) {
            r[k].first = std::min(r[k].first, e.idx[k]);
            r[k].second = std::max(r[k].second, e.idx[k]);
        }
    }
    // Members with indices {1, 2} and {3, 1} give "family 1-3 1-2". Only the extremes are kept, so
    // a gap inside a range does not show.
    for (auto& [family, r] : ranges) {
        families += family;
        for (auto& [a, b] : r) families += " " + std::to_string(a) + "-" + std::to_string(b);
        families += "\n";
    }
    if (!writeFile(outDir + ".families", families, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("assetgen: %zu files in %.1f s\n", outputs.size(), secs);
    return 0;
}
