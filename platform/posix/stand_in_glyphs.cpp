// The PC's glyphs on a sysop's terminal whose locale is not UTF-8: in a
// plain C locale, or where the system has no locale files at all (a chroot,
// a container), ncurses can send nothing outside ASCII.  The lines and
// corners come from the terminal's line-drawing set, which ncurses itself
// replaces with ASCII where the terminal has none; every other glyph has an
// ASCII look-alike, so no byte the PC draws is left blank.
#include "platform/posix/posix.h"

namespace {

// 00h-1Fh, the PC's symbols; 00h is a blank on the PC too.
constexpr char LOW[] = " oov****#o#mfdd*><|!PS_|^v><L-^v";
// 7Fh-FFh: the house, the accented letters, the box drawing, the Greek
// letters and the mathematical signs; FFh is a no-break space.
constexpr char HIGH[] =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof LOW - 1 == 0x20 && sizeof HIGH - 1 == 0x81);

// The letter of the line-drawing set (as terminfo's acsc names them) that
// draws a byte; the double lines are drawn as single ones.
struct LineDrawing {
    uint8_t byte;
    char acs;
};
constexpr LineDrawing LINE_DRAWING[] = {
    {0x04, '`'}, {0x07, '~'}, {0x9C, '}'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xB3, 'x'}, {0xB4, 'u'},
    {0xB5, 'u'}, {0xB6, 'u'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'},
    {0xBD, 'j'}, {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
    {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'}, {0xCC, 't'},
    {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xD3, 'm'}, {0xD4, 'm'},
    {0xD5, 'l'}, {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'}, {0xDA, 'l'}, {0xE3, '{'}, {0xF1, 'g'},
    {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xF9, '~'}, {0xFA, '~'},
};

}   // namespace

StandIn posix_stand_in(uint8_t byte) {
    for (const LineDrawing& l : LINE_DRAWING)
        if (l.byte == byte) return {l.acs, true};
    if (byte < 0x20) return {LOW[byte], false};
    if (byte < 0x7F) return {static_cast<char>(byte), false};
    return {HIGH[byte - 0x7F], false};
}
