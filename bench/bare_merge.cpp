// The limit for an archive import, as a process: pugixml loads the archive and the file,
// appends a copy of the file's document element to the archive's root and saves the whole.
#include <cstdio>
#include <pugixml.hpp>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_merge ARCHIVE FILE\n");
        return 2;
    }
    pugi::xml_document doc, import;
    if (!doc.load_file(argv[1]) || !import.load_file(argv[2]))
        return 1;
    doc.document_element().append_copy(import.document_element());
    return doc.save_file(argv[1], "\t", pugi::format_indent | pugi::format_no_declaration) ? 0 : 1;
}
