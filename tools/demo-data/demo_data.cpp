// Writes base.txt and scan.txt into the folder given as the only argument: the demo scene's base
// on the survey grid and its new scan in the scanner's own frame. The output is the same on every run.
#include "DemoScene.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
            "usage: demo-data <folder>\n"
            "writes base.txt and scan.txt, a base and a changed scan of one site\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "demo-data: %s is not a folder\n", argv[1]);
        return 1;
    }
    const demodata::Demo demo = demodata::makeDemo();
    for (const auto& [name, points] :
        { std::pair { "base.txt", &demo.base }, std::pair { "scan.txt", &demo.scan } }) {
        const std::string path = (folder / name).string();
        if (!demodata::writePoints(path, *points))
            return 1;
        std::printf("%s: %zu points\n", path.c_str(), points->size());
    }
    return 0;
}
