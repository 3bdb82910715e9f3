// The peer side of LensXmlBench: the same corpus buffers loaded from memory into a lensfun
// database, and the distortion, TCA and vignetting interpolation of every lens at the
// same three points. With "load" first (LensImportBench.sh): the corpus files loaded from
// disk, one lfDatabase::Load(file) each, into a memory database. Built by the scripts,
// never linked into the program:
//   g++ -O2 lensfun_peer.cpp $(pkg-config --cflags --libs lensfun)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lensfun.h>

namespace {

const float points[3][3] = {{10.0f, 2.8f, 1.0f}, {35.0f, 5.6f, 10.0f}, {200.0f, 11.0f, 1000.0f}};

template <typename Work> double medianSeconds(Work work)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

} // namespace

int main(int argc, char** argv)
{
    const bool fromDisk = argc > 1 && std::string(argv[1]) == "load";
    const bool searching = argc > 1 && std::string(argv[1]) == "search";
    if (fromDisk || searching) {
        --argc;
        ++argv;
    }
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/lensfun/version_1";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xml") == 0)
                names.push_back(n);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (searching) {
        // The questions of LensSearchBench: FindCamerasExt, then FindLenses with the camera.
        const char* const questions[][3] = {
            {"Canon", "Canon EOS 5D Mark II", "Canon EF 70-200mm f/4L IS USM"},
            {"Nikon Corporation", "Nikon D700", "Nikon AF-S Nikkor 24-70mm f/2.8G ED"},
            {"Sony", "ILCE-7M3", "FE 24-105mm F4 G OSS"},
            {"Fujifilm", "X-T2", "XF35mmF1.4 R"},
            {"Olympus", "E-M5", "Olympus M.Zuiko Digital ED 12-40mm f/2.8 Pro"},
        };
        lfDatabase db;
        for (const std::string& n : names)
            db.Load((folder + "/" + n).c_str());
        int found = 0;
        const int repeats = 20;
        const double search = medianSeconds([&] {
            found = 0;
            for (int r = 0; r < repeats; ++r)
                for (const auto& q : questions) {
                    const lfCamera** cameras = db.FindCamerasExt(q[0], q[1]);
                    const lfCamera* camera = cameras ? cameras[0] : nullptr;
                    const lfLens** lenses = db.FindLenses(camera, nullptr, q[2]);
                    if (lenses && lenses[0])
                        ++found;
                    lf_free(lenses);
                    lf_free(cameras);
                }
        });
        std::printf("questions 5, found %d\n", found / repeats);
        std::printf("search_ms %.3f\n", search * 1e3 / (5 * repeats));
        return 0;
    }
    if (fromDisk) {
        if (names.empty()) {
            std::fprintf(stderr, "no lens-profile files in %s\n", folder.c_str());
            return 1;
        }
        size_t lensCount = 0;
        bool failed = false;
        const double load = medianSeconds([&] {
            lfDatabase db;
            for (const std::string& n : names) {
                if (db.Load((folder + "/" + n).c_str()) != LF_NO_ERROR) {
                    std::fprintf(stderr, "rejected %s\n", n.c_str());
                    failed = true;
                }
            }
            lensCount = 0;
            for (const lfLens* const* l = db.GetLenses(); l && *l; ++l)
                ++lensCount;
        });
        std::printf("files %zu, lenses %zu\n", names.size(), lensCount);
        std::printf("load_file_ms %.3f\n", load * 1e3);
        return failed ? 1 : 0;
    }
    std::vector<std::string> buffers;
    for (const std::string& n : names) {
        std::ifstream in(folder + "/" + n, std::ios::binary);
        buffers.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (buffers.empty()) {
        std::fprintf(stderr, "no lens-profile files in %s\n", folder.c_str());
        return 1;
    }

    const double load = medianSeconds([&] {
        lfDatabase db;
        for (size_t i = 0; i < buffers.size(); ++i) {
            if (db.Load(names[i].c_str(), buffers[i].data(), buffers[i].size()) != LF_NO_ERROR)
                std::fprintf(stderr, "rejected %s\n", names[i].c_str());
        }
    });

    lfDatabase db;
    for (size_t i = 0; i < buffers.size(); ++i)
        db.Load(names[i].c_str(), buffers[i].data(), buffers[i].size());
    std::vector<const lfLens*> lenses;
    for (const lfLens* const* l = db.GetLenses(); l && *l; ++l)
        lenses.push_back(*l);

    double sink = 0;
    const int repeats = 200;
    const double lookups = medianSeconds([&] {
        lfLensCalibDistortion d;
        lfLensCalibTCA t;
        lfLensCalibVignetting v;
        for (int r = 0; r < repeats; ++r)
            for (const lfLens* lens : lenses)
                for (const auto& q : points) {
                    if (lens->InterpolateDistortion(q[0], d))
                        sink += d.Terms[0];
                    if (lens->InterpolateTCA(q[0], t))
                        sink += t.Terms[0];
                    if (lens->InterpolateVignetting(q[0], q[1], q[2], v))
                        sink += v.Terms[0];
                }
    });

    std::printf("files %zu, lenses %zu (checksum %g)\n", buffers.size(), lenses.size(), sink);
    std::printf("load_ms %.3f\n", load * 1e3);
    std::printf("lookup_ns %.1f\n", lookups * 1e9 / (double(lenses.size()) * 3 * repeats));
    return 0;
}
