// Writes the built-in nuclear library from the laboratory data tables:
//   nukegen <table folder> <output nukeLib.xml>
// The file is written by Tessik's own writer, so it reads back into the same store.
#include "CNUC.h"
#include "NukeTables.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nukegen <table folder> <output file>\n");
        return 2;
    }
    CNUC store;
    std::string error;
    if (!nukegen::BuildStore(argv[1], store, &error)) {
        std::fprintf(stderr, "nukegen: %s\n", error.c_str());
        return 1;
    }
    if (store.SaveXML(argv[2], nullptr, 0) != 0) {
        std::fprintf(stderr, "nukegen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("nukegen: %zu elements, %zu nuclides, %zu decays, %zu lines written to %s\n",
                store.Elements().size(), store.Nuclides().size(), store.Decays().size(),
                store.RadiationsById().size(), argv[2]);
    return 0;
}
