// velmora-georeferencer-page KEY: the tests' stand-in of the web
// georeferencing page on 127.0.0.1 as a program of its own, speaking the
// page's side of the bridge with the page key KEY. It writes the page into
// a temporary folder of its own, prints its origin on the first line and
// serves until it is stopped.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "testkit/georeferencer_test_page.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).empty()) {
        std::cerr << "Usage: velmora-georeferencer-page KEY\n";
        return 2;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = (temporary && *temporary ? std::string(temporary) : std::string("/tmp")) +
                         "/velmora-georeferencer-page-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::cerr << "velmora-georeferencer-page: no folder for the page\n";
        return 1;
    }
    const fixtures::GeoreferencerTestPage page(folder, argv[1]);
    if (page.server().port() == 0) {
        std::cerr << "velmora-georeferencer-page: could not listen on 127.0.0.1\n";
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::cout << page.origin() << std::endl;
    // Served on the listener's own thread until a signal ends the process;
    // the folder goes with the check's temporary folder.
    for (;;) ::pause();
}
