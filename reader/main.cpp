// kelmora-reader: reads one workbook or Access database for the program,
// in a process of its own (see platform/exchange/reader_process.h).

#include "platform/exchange/reader_process.h"

int main(int argc, char** argv) {
    return kelmora::exchange::readerMain(argc, argv);
}
