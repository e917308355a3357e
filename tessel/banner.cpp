// The title screen.
#include "tessel/banner.h"

#include "dos/console.h"

#include <chrono>
#include <thread>

namespace tessel {
namespace {

// Sends the title screen to the console in a fixed order: clear, position, text, pause, clear. The
// escape sequences are passed on whether or not output is a terminal; only the pause depends on
// that.
constexpr const char* clear_screen = "\x1b[2J";
// 2068 is 8 * 256 + 20, so it means column 20 where only the low byte of the number is kept.
constexpr const char* title_position = "\x1b[5;2068H";  // row 5, column 20 as ANSI.SYS reads it
constexpr const char* bold = "\x1b[1m";
constexpr const char* blink = "\x1b[5m";
constexpr const char* attributes_off = "\x1b[m";

constexpr std::chrono::milliseconds title_pause{1000};

}  // namespace

void show_banner()
{
    dos::console_printf("%s", clear_screen);
    dos::console_printf("%s", title_position);
    dos::console_printf("%s%s    DIRECTORY REPACK %s\n", bold, blink, attributes_off);
    dos::console_printf("\n\n\n\n\n\n");
    dos::console_printf("                      tessel, the directory repacker\n");
    dos::console_printf("                      of the console suite project\n");
    dos::console_printf("                      for FAT12 volumes and images\n");
    dos::console_printf("                      usage: tessel [drive]\n");
    dos::console_printf("                      help: man tessel\n");
    dos::console_printf("\n\n\n\n\n");
    dos::console_printf("            Public domain program, 1986, by the console suite project \n");
    dos::console_printf("                        REV 1.0 1/23/86");
    if (dos::output_is_terminal()) {
        // Flushed before the sleep, or text still buffered could stay unseen until the closing
        // clear wipes it.
        dos::console_flush();
        std::this_thread::sleep_for(title_pause);
    }
    dos::console_printf("%s", clear_screen);
}

}  // namespace tessel
