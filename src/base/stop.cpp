/*
 * Throws the Stop values that end a run and turns a status and place into console text:
 * stop_digits makes the digits, stop_message_of lays them into a fixed template, and
 * write_stop_message sends that out.
 */
#include "base/stop.h"

namespace net {

void fail(int status, Site site) { throw Stop{status, StopKind::CHECK, site}; }

// A break stop has no place: it prints no message.
void break_now() { throw Stop{STATUS_BREAK, StopKind::BREAK, Site{}}; }

void end_of_budget() { throw Stop{0, StopKind::BUDGET, Site{}}; }

StopDigits stop_digits(int status, Site site) {
    // Zeroed first, so the last char of each array stays NUL after the digits are filled in.
    StopDigits d{};
    const unsigned code = unsigned(status) & 0xFFu;
    d.status[0] = char('0' + code / 100);
    d.status[1] = char('0' + code / 10 % 10);
    d.status[2] = char('0' + code % 10);
    static const char hex[] = "0123456789ABCDEF";
    const unsigned offset = unsigned(site);
    // Highest four bits first, shifting by 12, 8, 4, 0: 0x0A2B gives 0, A, 2, B.
    for (int i = 0; i < 4; ++i) d.place[i] = hex[(offset >> (12 - 4 * i)) & 0xFu];
    return d;
}

StopMessage stop_message_of(int status, Site site) {
    StopMessage m{"Runtime error 000 at 0000:0000."};
    // Both offsets count from 0 in the template above and must change with its wording.
    constexpr int STATUS_AT = 14;  // the three digits of the status
    constexpr int PLACE_AT = 26;   // the four hexadecimal digits of the place
    const StopDigits d = stop_digits(status, site);
    // Copies digits only: a NUL copied along would end the text early.
    for (int i = 0; i < 3; ++i) m.text[STATUS_AT + i] = d.status[i];
    for (int i = 0; i < 4; ++i) m.text[PLACE_AT + i] = d.place[i];
    return m;
}

void write_stop_message(Platform& os, int status, Site site) {
    const StopMessage m = stop_message_of(status, site);
    for (const char* p = m.text; *p; ++p) os.console_put(*p);
    os.console_put('\r');
    os.console_put('\n');
}

}  // namespace net
