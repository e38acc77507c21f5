/*
 * Parses NUL-terminated JSON5 text into a tree of values whose strings and arrays live in a memory
 * resource the caller supplies. json5_parse sets up a Reader, the cursor and state shared by the
 * parsing functions, and calls parse_value, which picks a parser by the next byte and recurses
 * through arrays and objects. A failing function records the error and its place in the Reader and
 * returns a failed result that its callers pass straight up, so parsing stops at the first error.
 * Tokens point into the source text, which must outlive them. json5_position turns an error
 * pointer into line and column.
 */
#include "main/json5.h"

#include "main/number_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Both ends are inclusive, so a single character is written with first equal to last.
struct Code_Point_Range {
    char32_t first;
    char32_t last;
};

// Identifier characters beyond ASCII, from the Unicode 14 character database. Letters (categories Lu,
// Ll, Lt, Lm, Lo and Nl) may start an identifier:
constexpr std::array<Code_Point_Range, 649> letter_ranges = {{
    {0xAA, 0xAA},       {0xB5, 0xB5},       {0xBA, 0xBA},       {0xC0, 0xD6},       {0xD8, 0xF6},
    {0xF8, 0x2C1},      {0x2C6, 0x2D1},     {0x2E0, 0x2E4},     {0x2EC, 0x2EC},     {0x2EE, 0x2EE},
    {0x370, 0x374},     {0x376, 0x377},     {0x37A, 0x37D},     {0x37F, 0x37F},     {0x386, 0x386},
    {0x388, 0x38A},     {0x38C, 0x38C},     {0x38E, 0x3A1},     {0x3A3, 0x3F5},     {0x3F7, 0x481},
    {0x48A, 0x52F},     {0x531, 0x556},     {0x559, 0x559},     {0x560, 0x588},     {0x5D0, 0x5EA},
    {0x5EF, 0x5F2},     {0x620, 0x64A},     {0x66E, 0x66F},     {0x671, 0x6D3},     {0x6D5, 0x6D5},
    {0x6E5, 0x6E6},     {0x6EE, 0x6EF},     {0x6FA, 0x6FC},     {0x6FF, 0x6FF},     {0x710, 0x710},
    {0x712, 0x72F},     {0x74D, 0x7A5},     {0x7B1, 0x7B1},     {0x7CA, 0x7EA},     {0x7F4, 0x7F5},
    {0x7FA, 0x7FA},     {0x800, 0x815},     {0x81A, 0x81A},     {0x824, 0x824},     {0x828, 0x828},
    {0x840, 0x858},     {0x860, 0x86A},     {0x870, 0x887},     {0x889, 0x88E},     {0x8A0, 0x8C9},
    {0x904, 0x939},     {0x93D, 0x93D},     {0x950, 0x950},     {0x958, 0x961},     {0x971, 0x980},
    {0x985, 0x98C},     {0x98F, 0x990},     {0x993, 0x9A8},     {0x9AA, 0x9B0},     {0x9B2, 0x9B2},
    {0x9B6, 0x9B9},     {0x9BD, 0x9BD},     {0x9CE, 0x9CE},     {0x9DC, 0x9DD},     {0x9DF, 0x9E1},
    {0x9F0, 0x9F1},     {0x9FC, 0x9FC},     {0xA05, 0xA0A},     {0xA0F, 0xA10},     {0xA13, 0xA28},
    {0xA2A, 0xA30},     {0xA32, 0xA33},     {0xA35, 0xA36},     {0xA38, 0xA39},     {0xA59, 0xA5C},
    {0xA5E, 0xA5E},     {0xA72, 0xA74},     {0xA85, 0xA8D},     {0xA8F, 0xA91},     {0xA93, 0xAA8},
    {0xAAA, 0xAB0},     {0xAB2, 0xAB3},     {0xAB5, 0xAB9},     {0xABD, 0xABD},     {0xAD0, 0xAD0},
    {0xAE0, 0xAE1},     {0xAF9, 0xAF9},     {0xB05, 0xB0C},     {0xB0F, 0xB10},     {0xB13, 0xB28},
    {0xB2A, 0xB30},     {0xB32, 0xB33},     {0xB35, 0xB39},     {0xB3D, 0xB3D},     {0xB5C, 0xB5D},
    {0xB5F, 0xB61},     {0xB71, 0xB71},     {0xB83, 0xB83},     {0xB85, 0xB8A},     {0xB8E, 0xB90},
    {0xB92, 0xB95},     {0xB99, 0xB9A},     {0xB9C, 0xB9C},     {0xB9E, 0xB9F},     {0xBA3, 0xBA4},
    {0xBA8, 0xBAA},     {0xBAE, 0xBB9},     {0xBD0, 0xBD0},     {0xC05, 0xC0C},     {0xC0E, 0xC10},
    {0xC12, 0xC28},     {0xC2A, 0xC39},     {0xC3D, 0xC3D},     {0xC58, 0xC5A},     {0xC5D, 0xC5D},
    {0xC60, 0xC61},     {0xC80, 0xC80},     {0xC85, 0xC8C},     {0xC8E, 0xC90},     {0xC92, 0xCA8},
    {0xCAA, 0xCB3},     {0xCB5, 0xCB9},     {0xCBD, 0xCBD},     {0xCDD, 0xCDE},     {0xCE0, 0xCE1},
    {0xCF1, 0xCF2},     {0xD04, 0xD0C},     {0xD0E, 0xD10},     {0xD12, 0xD3A},     {0xD3D, 0xD3D},
    {0xD4E, 0xD4E},     {0xD54, 0xD56},     {0xD5F, 0xD61},     {0xD7A, 0xD7F},     {0xD85, 0xD96},
    {0xD9A, 0xDB1},     {0xDB3, 0xDBB},     {0xDBD, 0xDBD},     {0xDC0, 0xDC6},     {0xE01, 0xE30},
    {0xE32, 0xE33},     {0xE40, 0xE46},     {0xE81, 0xE82},     {0xE84, 0xE84},     {0xE86, 0xE8A},
    {0xE8C, 0xEA3},     {0xEA5, 0xEA5},     {0xEA7, 0xEB0},     {0xEB2, 0xEB3},     {0xEBD, 0xEBD},
    {0xEC0, 0xEC4},     {0xEC6, 0xEC6},     {0xEDC, 0xEDF},     {0xF00, 0xF00},     {0xF40, 0xF47},
    {0xF49, 0xF6C},     {0xF88, 0xF8C},     {0x1000, 0x102A},   {0x103F, 0x103F},   {0x1050, 0x1055},
    {0x105A, 0x105D},   {0x1061, 0x1061},   {0x1065, 0x1066},   {0x106E, 0x1070},   {0x1075, 0x1081},
    {0x108E, 0x108E},   {0x10A0, 0x10C5},   {0x10C7, 0x10C7},   {0x10CD, 0x10CD},   {0x10D0, 0x10FA},
    {0x10FC, 0x1248},   {0x124A, 0x124D},   {0x1250, 0x1256},   {0x1258, 0x1258},   {0x125A, 0x125D},
    {0x1260, 0x1288},   {0x128A, 0x128D},   {0x1290, 0x12B0},   {0x12B2, 0x12B5},   {0x12B8, 0x12BE},
    {0x12C0, 0x12C0},   {0x12C2, 0x12C5},   {0x12C8, 0x12D6},   {0x12D8, 0x1310},   {0x1312, 0x1315},
    {0x1318, 0x135A},   {0x1380, 0x138F},   {0x13A0, 0x13F5},   {0x13F8, 0x13FD},   {0x1401, 0x166C},
    {0x166F, 0x167F},   {0x1681, 0x169A},   {0x16A0, 0x16EA},   {0x16EE, 0x16F8},   {0x1700, 0x1711},
    {0x171F, 0x1731},   {0x1740, 0x1751},   {0x1760, 0x176C},   {0x176E, 0x1770},   {0x1780, 0x17B3},
    {0x17D7, 0x17D7},   {0x17DC, 0x17DC},   {0x1820, 0x1878},   {0x1880, 0x1884},   {0x1887, 0x18A8},
    {0x18AA, 0x18AA},   {0x18B0, 0x18F5},   {0x1900, 0x191E},   {0x1950, 0x196D},   {0x1970, 0x1974},
    {0x1980, 0x19AB},   {0x19B0, 0x19C9},   {0x1A00, 0x1A16},   {0x1A20, 0x1A54},   {0x1AA7, 0x1AA7},
    {0x1B05, 0x1B33},   {0x1B45, 0x1B4C},   {0x1B83, 0x1BA0},   {0x1BAE, 0x1BAF},   {0x1BBA, 0x1BE5},
    {0x1C00, 0x1C23},   {0x1C4D, 0x1C4F},   {0x1C5A, 0x1C7D},   {0x1C80, 0x1C88},   {0x1C90, 0x1CBA},
    {0x1CBD, 0x1CBF},   {0x1CE9, 0x1CEC},   {0x1CEE, 0x1CF3},   {0x1CF5, 0x1CF6},   {0x1CFA, 0x1CFA},
    {0x1D00, 0x1DBF},   {0x1E00, 0x1F15},   {0x1F18, 0x1F1D},   {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},
    {0x1F50, 0x1F57},   {0x1F59, 0x1F59},   {0x1F5B, 0x1F5B},   {0x1F5D, 0x1F5D},   {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4},   {0x1FB6, 0x1FBC},   {0x1FBE, 0x1FBE},   {0x1FC2, 0x1FC4},   {0x1FC6, 0x1FCC},
    {0x1FD0, 0x1FD3},   {0x1FD6, 0x1FDB},   {0x1FE0, 0x1FEC},   {0x1FF2, 0x1FF4},   {0x1FF6, 0x1FFC},
    {0x2071, 0x2071},   {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2102, 0x2102},   {0x2107, 0x2107},
    {0x210A, 0x2113},   {0x2115, 0x2115},   {0x2119, 0x211D},   {0x2124, 0x2124},   {0x2126, 0x2126},
    {0x2128, 0x2128},   {0x212A, 0x212D},   {0x212F, 0x2139},   {0x213C, 0x213F},   {0x2145, 0x2149},
    {0x214E, 0x214E},   {0x2160, 0x2188},   {0x2C00, 0x2CE4},   {0x2CEB, 0x2CEE},   {0x2CF2, 0x2CF3},
    {0x2D00, 0x2D25},   {0x2D27, 0x2D27},   {0x2D2D, 0x2D2D},   {0x2D30, 0x2D67},   {0x2D6F, 0x2D6F},
    {0x2D80, 0x2D96},   {0x2DA0, 0x2DA6},   {0x2DA8, 0x2DAE},   {0x2DB0, 0x2DB6},   {0x2DB8, 0x2DBE},
    {0x2DC0, 0x2DC6},   {0x2DC8, 0x2DCE},   {0x2DD0, 0x2DD6},   {0x2DD8, 0x2DDE},   {0x2E2F, 0x2E2F},
    {0x3005, 0x3007},   {0x3021, 0x3029},   {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0x3096},
    {0x309D, 0x309F},   {0x30A1, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},
    {0x31A0, 0x31BF},   {0x31F0, 0x31FF},   {0x3400, 0x4DBF},   {0x4E00, 0xA48C},   {0xA4D0, 0xA4FD},
    {0xA500, 0xA60C},   {0xA610, 0xA61F},   {0xA62A, 0xA62B},   {0xA640, 0xA66E},   {0xA67F, 0xA69D},
    {0xA6A0, 0xA6EF},   {0xA717, 0xA71F},   {0xA722, 0xA788},   {0xA78B, 0xA7CA},   {0xA7D0, 0xA7D1},
    {0xA7D3, 0xA7D3},   {0xA7D5, 0xA7D9},   {0xA7F2, 0xA801},   {0xA803, 0xA805},   {0xA807, 0xA80A},
    {0xA80C, 0xA822},   {0xA840, 0xA873},   {0xA882, 0xA8B3},   {0xA8F2, 0xA8F7},   {0xA8FB, 0xA8FB},
    {0xA8FD, 0xA8FE},   {0xA90A, 0xA925},   {0xA930, 0xA946},   {0xA960, 0xA97C},   {0xA984, 0xA9B2},
    {0xA9CF, 0xA9CF},   {0xA9E0, 0xA9E4},   {0xA9E6, 0xA9EF},   {0xA9FA, 0xA9FE},   {0xAA00, 0xAA28},
    {0xAA40, 0xAA42},   {0xAA44, 0xAA4B},   {0xAA60, 0xAA76},   {0xAA7A, 0xAA7A},   {0xAA7E, 0xAAAF},
    {0xAAB1, 0xAAB1},   {0xAAB5, 0xAAB6},   {0xAAB9, 0xAABD},   {0xAAC0, 0xAAC0},   {0xAAC2, 0xAAC2},
    {0xAADB, 0xAADD},   {0xAAE0, 0xAAEA},   {0xAAF2, 0xAAF4},   {0xAB01, 0xAB06},   {0xAB09, 0xAB0E},
    {0xAB11, 0xAB16},   {0xAB20, 0xAB26},   {0xAB28, 0xAB2E},   {0xAB30, 0xAB5A},   {0xAB5C, 0xAB69},
    {0xAB70, 0xABE2},   {0xAC00, 0xD7A3},   {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},   {0xF900, 0xFA6D},
    {0xFA70, 0xFAD9},   {0xFB00, 0xFB06},   {0xFB13, 0xFB17},   {0xFB1D, 0xFB1D},   {0xFB1F, 0xFB28},
    {0xFB2A, 0xFB36},   {0xFB38, 0xFB3C},   {0xFB3E, 0xFB3E},   {0xFB40, 0xFB41},   {0xFB43, 0xFB44},
    {0xFB46, 0xFBB1},   {0xFBD3, 0xFD3D},   {0xFD50, 0xFD8F},   {0xFD92, 0xFDC7},   {0xFDF0, 0xFDFB},
    {0xFE70, 0xFE74},   {0xFE76, 0xFEFC},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},   {0xFF66, 0xFFBE},
    {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7},   {0xFFDA, 0xFFDC},   {0x10000, 0x1000B},
    {0x1000D, 0x10026}, {0x10028, 0x1003A}, {0x1003C, 0x1003D}, {0x1003F, 0x1004D}, {0x10050, 0x1005D},
    {0x10080, 0x100FA}, {0x10140, 0x10174}, {0x10280, 0x1029C}, {0x102A0, 0x102D0}, {0x10300, 0x1031F},
    {0x1032D, 0x1034A}, {0x10350, 0x10375}, {0x10380, 0x1039D}, {0x103A0, 0x103C3}, {0x103C8, 0x103CF},
    {0x103D1, 0x103D5}, {0x10400, 0x1049D}, {0x104B0, 0x104D3}, {0x104D8, 0x104FB}, {0x10500, 0x10527},
    {0x10530, 0x10563}, {0x10570, 0x1057A}, {0x1057C, 0x1058A}, {0x1058C, 0x10592}, {0x10594, 0x10595},
    {0x10597, 0x105A1}, {0x105A3, 0x105B1}, {0x105B3, 0x105B9}, {0x105BB, 0x105BC}, {0x10600, 0x10736},
    {0x10740, 0x10755}, {0x10760, 0x10767}, {0x10780, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA},
    {0x10800, 0x10805}, {0x10808, 0x10808}, {0x1080A, 0x10835}, {0x10837, 0x10838}, {0x1083C, 0x1083C},
    {0x1083F, 0x10855}, {0x10860, 0x10876}, {0x10880, 0x1089E}, {0x108E0, 0x108F2}, {0x108F4, 0x108F5},
    {0x10900, 0x10915}, {0x10920, 0x10939}, {0x10980, 0x109B7}, {0x109BE, 0x109BF}, {0x10A00, 0x10A00},
    {0x10A10, 0x10A13}, {0x10A15, 0x10A17}, {0x10A19, 0x10A35}, {0x10A60, 0x10A7C}, {0x10A80, 0x10A9C},
    {0x10AC0, 0x10AC7}, {0x10AC9, 0x10AE4}, {0x10B00, 0x10B35}, {0x10B40, 0x10B55}, {0x10B60, 0x10B72},
    {0x10B80, 0x10B91}, {0x10C00, 0x10C48}, {0x10C80, 0x10CB2}, {0x10CC0, 0x10CF2}, {0x10D00, 0x10D23},
    {0x10E80, 0x10EA9}, {0x10EB0, 0x10EB1}, {0x10F00, 0x10F1C}, {0x10F27, 0x10F27}, {0x10F30, 0x10F45},
    {0x10F70, 0x10F81}, {0x10FB0, 0x10FC4}, {0x10FE0, 0x10FF6}, {0x11003, 0x11037}, {0x11071, 0x11072},
    {0x11075, 0x11075}, {0x11083, 0x110AF}, {0x110D0, 0x110E8}, {0x11103, 0x11126}, {0x11144, 0x11144},
    {0x11147, 0x11147}, {0x11150, 0x11172}, {0x11176, 0x11176}, {0x11183, 0x111B2}, {0x111C1, 0x111C4},
    {0x111DA, 0x111DA}, {0x111DC, 0x111DC}, {0x11200, 0x11211}, {0x11213, 0x1122B}, {0x11280, 0x11286},
    {0x11288, 0x11288}, {0x1128A, 0x1128D}, {0x1128F, 0x1129D}, {0x1129F, 0x112A8}, {0x112B0, 0x112DE},
    {0x11305, 0x1130C}, {0x1130F, 0x11310}, {0x11313, 0x11328}, {0x1132A, 0x11330}, {0x11332, 0x11333},
    {0x11335, 0x11339}, {0x1133D, 0x1133D}, {0x11350, 0x11350}, {0x1135D, 0x11361}, {0x11400, 0x11434},
    {0x11447, 0x1144A}, {0x1145F, 0x11461}, {0x11480, 0x114AF}, {0x114C4, 0x114C5}, {0x114C7, 0x114C7},
    {0x11580, 0x115AE}, {0x115D8, 0x115DB}, {0x11600, 0x1162F}, {0x11644, 0x11644}, {0x11680, 0x116AA},
    {0x116B8, 0x116B8}, {0x11700, 0x1171A}, {0x11740, 0x11746}, {0x11800, 0x1182B}, {0x118A0, 0x118DF},
    {0x118FF, 0x11906}, {0x11909, 0x11909}, {0x1190C, 0x11913}, {0x11915, 0x11916}, {0x11918, 0x1192F},
    {0x1193F, 0x1193F}, {0x11941, 0x11941}, {0x119A0, 0x119A7}, {0x119AA, 0x119D0}, {0x119E1, 0x119E1},
    {0x119E3, 0x119E3}, {0x11A00, 0x11A00}, {0x11A0B, 0x11A32}, {0x11A3A, 0x11A3A}, {0x11A50, 0x11A50},
    {0x11A5C, 0x11A89}, {0x11A9D, 0x11A9D}, {0x11AB0, 0x11AF8}, {0x11C00, 0x11C08}, {0x11C0A, 0x11C2E},
    {0x11C40, 0x11C40}, {0x11C72, 0x11C8F}, {0x11D00, 0x11D06}, {0x11D08, 0x11D09}, {0x11D0B, 0x11D30},
    {0x11D46, 0x11D46}, {0x11D60, 0x11D65}, {0x11D67, 0x11D68}, {0x11D6A, 0x11D89}, {0x11D98, 0x11D98},
    {0x11EE0, 0x11EF2}, {0x11FB0, 0x11FB0}, {0x12000, 0x12399}, {0x12400, 0x1246E}, {0x12480, 0x12543},
    {0x12F90, 0x12FF0}, {0x13000, 0x1342E}, {0x14400, 0x14646}, {0x16800, 0x16A38}, {0x16A40, 0x16A5E},
    {0x16A70, 0x16ABE}, {0x16AD0, 0x16AED}, {0x16B00, 0x16B2F}, {0x16B40, 0x16B43}, {0x16B63, 0x16B77},
    {0x16B7D, 0x16B8F}, {0x16E40, 0x16E7F}, {0x16F00, 0x16F4A}, {0x16F50, 0x16F50}, {0x16F93, 0x16F9F},
    {0x16FE0, 0x16FE1}, {0x16FE3, 0x16FE3}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08},
    {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152},
    {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1BC00, 0x1BC6A}, {0x1BC70, 0x1BC7C}, {0x1BC80, 0x1BC88},
    {0x1BC90, 0x1BC99}, {0x1D400, 0x1D454}, {0x1D456, 0x1D49C}, {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2},
    {0x1D4A5, 0x1D4A6}, {0x1D4A9, 0x1D4AC}, {0x1D4AE, 0x1D4B9}, {0x1D4BB, 0x1D4BB}, {0x1D4BD, 0x1D4C3},
    {0x1D4C5, 0x1D505}, {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C}, {0x1D51E, 0x1D539},
    {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546}, {0x1D54A, 0x1D550}, {0x1D552, 0x1D6A5},
    {0x1D6A8, 0x1D6C0}, {0x1D6C2, 0x1D6DA}, {0x1D6DC, 0x1D6FA}, {0x1D6FC, 0x1D714}, {0x1D716, 0x1D734},
    {0x1D736, 0x1D74E}, {0x1D750, 0x1D76E}, {0x1D770, 0x1D788}, {0x1D78A, 0x1D7A8}, {0x1D7AA, 0x1D7C2},
    {0x1D7C4, 0x1D7CB}, {0x1DF00, 0x1DF1E}, {0x1E100, 0x1E12C}, {0x1E137, 0x1E13D}, {0x1E14E, 0x1E14E},
    {0x1E290, 0x1E2AD}, {0x1E2C0, 0x1E2EB}, {0x1E7E0, 0x1E7E6}, {0x1E7E8, 0x1E7EB}, {0x1E7ED, 0x1E7EE},
    {0x1E7F0, 0x1E7FE}, {0x1E800, 0x1E8C4}, {0x1E900, 0x1E943}, {0x1E94B, 0x1E94B}, {0x1EE00, 0x1EE03},
    {0x1EE05, 0x1EE1F}, {0x1EE21, 0x1EE22}, {0x1EE24, 0x1EE24}, {0x1EE27, 0x1EE27}, {0x1EE29, 0x1EE32},
    {0x1EE34, 0x1EE37}, {0x1EE39, 0x1EE39}, {0x1EE3B, 0x1EE3B}, {0x1EE42, 0x1EE42}, {0x1EE47, 0x1EE47},
    {0x1EE49, 0x1EE49}, {0x1EE4B, 0x1EE4B}, {0x1EE4D, 0x1EE4F}, {0x1EE51, 0x1EE52}, {0x1EE54, 0x1EE54},
    {0x1EE57, 0x1EE57}, {0x1EE59, 0x1EE59}, {0x1EE5B, 0x1EE5B}, {0x1EE5D, 0x1EE5D}, {0x1EE5F, 0x1EE5F},
    {0x1EE61, 0x1EE62}, {0x1EE64, 0x1EE64}, {0x1EE67, 0x1EE6A}, {0x1EE6C, 0x1EE72}, {0x1EE74, 0x1EE77},
    {0x1EE79, 0x1EE7C}, {0x1EE7E, 0x1EE7E}, {0x1EE80, 0x1EE89}, {0x1EE8B, 0x1EE9B}, {0x1EEA1, 0x1EEA3},
    {0x1EEA5, 0x1EEA9}, {0x1EEAB, 0x1EEBB}, {0x20000, 0x2A6DF}, {0x2A700, 0x2B738}, {0x2B740, 0x2B81D},
    {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0}, {0x2F800, 0x2FA1D}, {0x30000, 0x3134A},
}};
// Combining marks, decimal digits and connector punctuation (Mn, Mc, Nd, Pc) may follow the start:
constexpr std::array<Code_Point_Range, 358> identifier_part_ranges = {{
    {0x300, 0x36F},     {0x483, 0x487},     {0x591, 0x5BD},     {0x5BF, 0x5BF},     {0x5C1, 0x5C2},
    {0x5C4, 0x5C5},     {0x5C7, 0x5C7},     {0x610, 0x61A},     {0x64B, 0x669},     {0x670, 0x670},
    {0x6D6, 0x6DC},     {0x6DF, 0x6E4},     {0x6E7, 0x6E8},     {0x6EA, 0x6ED},     {0x6F0, 0x6F9},
    {0x711, 0x711},     {0x730, 0x74A},     {0x7A6, 0x7B0},     {0x7C0, 0x7C9},     {0x7EB, 0x7F3},
    {0x7FD, 0x7FD},     {0x816, 0x819},     {0x81B, 0x823},     {0x825, 0x827},     {0x829, 0x82D},
    {0x859, 0x85B},     {0x898, 0x89F},     {0x8CA, 0x8E1},     {0x8E3, 0x903},     {0x93A, 0x93C},
    {0x93E, 0x94F},     {0x951, 0x957},     {0x962, 0x963},     {0x966, 0x96F},     {0x981, 0x983},
    {0x9BC, 0x9BC},     {0x9BE, 0x9C4},     {0x9C7, 0x9C8},     {0x9CB, 0x9CD},     {0x9D7, 0x9D7},
    {0x9E2, 0x9E3},     {0x9E6, 0x9EF},     {0x9FE, 0x9FE},     {0xA01, 0xA03},     {0xA3C, 0xA3C},
    {0xA3E, 0xA42},     {0xA47, 0xA48},     {0xA4B, 0xA4D},     {0xA51, 0xA51},     {0xA66, 0xA71},
    {0xA75, 0xA75},     {0xA81, 0xA83},     {0xABC, 0xABC},     {0xABE, 0xAC5},     {0xAC7, 0xAC9},
    {0xACB, 0xACD},     {0xAE2, 0xAE3},     {0xAE6, 0xAEF},     {0xAFA, 0xAFF},     {0xB01, 0xB03},
    {0xB3C, 0xB3C},     {0xB3E, 0xB44},     {0xB47, 0xB48},     {0xB4B, 0xB4D},     {0xB55, 0xB57},
    {0xB62, 0xB63},     {0xB66, 0xB6F},     {0xB82, 0xB82},     {0xBBE, 0xBC2},     {0xBC6, 0xBC8},
    {0xBCA, 0xBCD},     {0xBD7, 0xBD7},     {0xBE6, 0xBEF},     {0xC00, 0xC04},     {0xC3C, 0xC3C},
    {0xC3E, 0xC44},     {0xC46, 0xC48},     {0xC4A, 0xC4D},     {0xC55, 0xC56},     {0xC62, 0xC63},
    {0xC66, 0xC6F},     {0xC81, 0xC83},     {0xCBC, 0xCBC},     {0xCBE, 0xCC4},     {0xCC6, 0xCC8},
    {0xCCA, 0xCCD},     {0xCD5, 0xCD6},     {0xCE2, 0xCE3},     {0xCE6, 0xCEF},     {0xD00, 0xD03},
    {0xD3B, 0xD3C},     {0xD3E, 0xD44},     {0xD46, 0xD48},     {0xD4A, 0xD4D},     {0xD57, 0xD57},
    {0xD62, 0xD63},     {0xD66, 0xD6F},     {0xD81, 0xD83},     {0xDCA, 0xDCA},     {0xDCF, 0xDD4},
    {0xDD6, 0xDD6},     {0xDD8, 0xDDF},     {0xDE6, 0xDEF},     {0xDF2, 0xDF3},     {0xE31, 0xE31},
    {0xE34, 0xE3A},     {0xE47, 0xE4E},     {0xE50, 0xE59},     {0xEB1, 0xEB1},     {0xEB4, 0xEBC},
    {0xEC8, 0xECD},     {0xED0, 0xED9},     {0xF18, 0xF19},     {0xF20, 0xF29},     {0xF35, 0xF35},
    {0xF37, 0xF37},     {0xF39, 0xF39},     {0xF3E, 0xF3F},     {0xF71, 0xF84},     {0xF86, 0xF87},
    {0xF8D, 0xF97},     {0xF99, 0xFBC},     {0xFC6, 0xFC6},     {0x102B, 0x103E},   {0x1040, 0x1049},
    {0x1056, 0x1059},   {0x105E, 0x1060},   {0x1062, 0x1064},   {0x1067, 0x106D},   {0x1071, 0x1074},
    {0x1082, 0x108D},   {0x108F, 0x109D},   {0x135D, 0x135F},   {0x1712, 0x1715},   {0x1732, 0x1734},
    {0x1752, 0x1753},   {0x1772, 0x1773},   {0x17B4, 0x17D3},   {0x17DD, 0x17DD},   {0x17E0, 0x17E9},
    {0x180B, 0x180D},   {0x180F, 0x1819},   {0x1885, 0x1886},   {0x18A9, 0x18A9},   {0x1920, 0x192B},
    {0x1930, 0x193B},   {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A17, 0x1A1B},   {0x1A55, 0x1A5E},
    {0x1A60, 0x1A7C},   {0x1A7F, 0x1A89},   {0x1A90, 0x1A99},   {0x1AB0, 0x1ABD},   {0x1ABF, 0x1ACE},
    {0x1B00, 0x1B04},   {0x1B34, 0x1B44},   {0x1B50, 0x1B59},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B82},
    {0x1BA1, 0x1BAD},   {0x1BB0, 0x1BB9},   {0x1BE6, 0x1BF3},   {0x1C24, 0x1C37},   {0x1C40, 0x1C49},
    {0x1C50, 0x1C59},   {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE8},   {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},
    {0x1CF7, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x203F, 0x2040},   {0x2054, 0x2054},   {0x20D0, 0x20DC},
    {0x20E1, 0x20E1},   {0x20E5, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},   {0x2DE0, 0x2DFF},
    {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA620, 0xA629},   {0xA66F, 0xA66F},   {0xA674, 0xA67D},
    {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},
    {0xA823, 0xA827},   {0xA82C, 0xA82C},   {0xA880, 0xA881},   {0xA8B4, 0xA8C5},   {0xA8D0, 0xA8D9},
    {0xA8E0, 0xA8F1},   {0xA8FF, 0xA909},   {0xA926, 0xA92D},   {0xA947, 0xA953},   {0xA980, 0xA983},
    {0xA9B3, 0xA9C0},   {0xA9D0, 0xA9D9},   {0xA9E5, 0xA9E5},   {0xA9F0, 0xA9F9},   {0xAA29, 0xAA36},
    {0xAA43, 0xAA43},   {0xAA4C, 0xAA4D},   {0xAA50, 0xAA59},   {0xAA7B, 0xAA7D},   {0xAAB0, 0xAAB0},
    {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},   {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},   {0xAAEB, 0xAAEF},
    {0xAAF5, 0xAAF6},   {0xABE3, 0xABEA},   {0xABEC, 0xABED},   {0xABF0, 0xABF9},   {0xFB1E, 0xFB1E},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFE33, 0xFE34},   {0xFE4D, 0xFE4F},   {0xFF10, 0xFF19},
    {0xFF3F, 0xFF3F},   {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x104A0, 0x104A9},
    {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F},
    {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10D30, 0x10D39}, {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50},
    {0x10F82, 0x10F85}, {0x11000, 0x11002}, {0x11038, 0x11046}, {0x11066, 0x11070}, {0x11073, 0x11074},
    {0x1107F, 0x11082}, {0x110B0, 0x110BA}, {0x110C2, 0x110C2}, {0x110F0, 0x110F9}, {0x11100, 0x11102},
    {0x11127, 0x11134}, {0x11136, 0x1113F}, {0x11145, 0x11146}, {0x11173, 0x11173}, {0x11180, 0x11182},
    {0x111B3, 0x111C0}, {0x111C9, 0x111CC}, {0x111CE, 0x111D9}, {0x1122C, 0x11237}, {0x1123E, 0x1123E},
    {0x112DF, 0x112EA}, {0x112F0, 0x112F9}, {0x11300, 0x11303}, {0x1133B, 0x1133C}, {0x1133E, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11366, 0x1136C},
    {0x11370, 0x11374}, {0x11435, 0x11446}, {0x11450, 0x11459}, {0x1145E, 0x1145E}, {0x114B0, 0x114C3},
    {0x114D0, 0x114D9}, {0x115AF, 0x115B5}, {0x115B8, 0x115C0}, {0x115DC, 0x115DD}, {0x11630, 0x11640},
    {0x11650, 0x11659}, {0x116AB, 0x116B7}, {0x116C0, 0x116C9}, {0x1171D, 0x1172B}, {0x11730, 0x11739},
    {0x1182C, 0x1183A}, {0x118E0, 0x118E9}, {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193B, 0x1193E},
    {0x11940, 0x11940}, {0x11942, 0x11943}, {0x11950, 0x11959}, {0x119D1, 0x119D7}, {0x119DA, 0x119E0},
    {0x119E4, 0x119E4}, {0x11A01, 0x11A0A}, {0x11A33, 0x11A39}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47},
    {0x11A51, 0x11A5B}, {0x11A8A, 0x11A99}, {0x11C2F, 0x11C36}, {0x11C38, 0x11C3F}, {0x11C50, 0x11C59},
    {0x11C92, 0x11CA7}, {0x11CA9, 0x11CB6}, {0x11D31, 0x11D36}, {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D},
    {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D50, 0x11D59}, {0x11D8A, 0x11D8E}, {0x11D90, 0x11D91},
    {0x11D93, 0x11D97}, {0x11DA0, 0x11DA9}, {0x11EF3, 0x11EF6}, {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9},
    {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36}, {0x16B50, 0x16B59}, {0x16F4F, 0x16F4F}, {0x16F51, 0x16F87},
    {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D},
    {0x1CF30, 0x1CF46}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B},
    {0x1D1AA, 0x1D1AD}, {0x1D242, 0x1D244}, {0x1D7CE, 0x1D7FF}, {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C},
    {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84}, {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF}, {0x1E000, 0x1E006},
    {0x1E008, 0x1E018}, {0x1E01B, 0x1E021}, {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E130, 0x1E136},
    {0x1E140, 0x1E149}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2F9}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A},
    {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9}, {0xE0100, 0xE01EF},
}};

// Checks the order that the binary search in in_ranges depends on: no range is reversed, and each
// one begins after its predecessor ends. Neighbours may touch, as 0x10 to 0x1F followed by 0x20
// would, but they may not overlap. An empty list passes.
constexpr bool ranges_sorted(std::span<const Code_Point_Range> ranges) {
    for (std::size_t index = 0; index < ranges.size(); index += 1) {
        if (ranges[index].first > ranges[index].last) return false;
        if (index > 0 && ranges[index - 1].last >= ranges[index].first) return false;
    }
    return true;
}
// The check runs during compilation, so an entry added out of place breaks the build instead of
// making lookups miss characters at run time.
static_assert(ranges_sorted(letter_ranges) && ranges_sorted(identifier_part_ranges));

// Binary search over sorted, disjoint ranges. For 0xC5 in letter_ranges the search stops at {0xD8,
// 0xF6}, the first range starting above it, and the range before that, {0xC0, 0xD6}, contains it.
// For 0xB6 the candidate is {0xB5, 0xB5}, which ends too early, so the answer is false.
[[nodiscard]] bool in_ranges(std::span<const Code_Point_Range> ranges, char32_t code_point) {
    auto after =
        std::upper_bound(ranges.begin(), ranges.end(), code_point,
                         [](char32_t value, const Code_Point_Range& range) { return value < range.first; });
    // When the search returns the beginning, the code point lies below the first range and there
    // is no predecessor to look at, so this test has to come before the step back.
    return after != ranges.begin() && code_point <= (after - 1)->last;
}

[[nodiscard]] bool is_ascii_letter(char32_t code_point) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
}

// Looks at one raw byte, so only ASCII digits count. Decimal digits of other scripts may continue
// an identifier but never form part of a number.
[[nodiscard]] bool is_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

// ASCII is settled without a search, because the tables hold nothing below 0x80 and '$' and '_'
// are allowed in addition to letters.
[[nodiscard]] bool is_identifier_start(char32_t code_point) {
    if (code_point < 0x80) return is_ascii_letter(code_point) || code_point == '$' || code_point == '_';
    return in_ranges(letter_ranges, code_point);
}

// Accepts whatever may start an identifier and more, so a run of parts also covers its first
// character. word_end relies on this when it scans a word with this test alone.
[[nodiscard]] bool is_identifier_part(char32_t code_point) {
    if (code_point < 0x80) return is_identifier_start(code_point) || (code_point >= '0' && code_point <= '9');
    // U+200C and U+200D are the zero-width non-joiner and joiner.
    return code_point == 0x200C || code_point == 0x200D || in_ranges(letter_ranges, code_point) ||
           in_ranges(identifier_part_ranges, code_point);
}

// These four characters end a '//' comment. They are also white space for is_white_space, which
// lets skip_blank leave the terminator in place and consume it on its next turn.
[[nodiscard]] bool is_line_terminator(char32_t code_point) {
    return code_point == '\n' || code_point == '\r' || code_point == 0x2028 || code_point == 0x2029;
}

// The ASCII blanks, the line terminators, the byte-order mark and every space separator (Zs).
[[nodiscard]] bool is_white_space(char32_t code_point) {
    switch (code_point) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    // U+2000 to U+200A are the contiguous space separators. The zero-width space U+200B lies just
    // outside and is not white space here.
    default: return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

// One decoded character and the number of bytes it took. A cursor may advance by length only after
// checking that it is not 0, or a loop would stay on the same malformed byte for ever.
struct Rune {
    char32_t code_point = 0;
    std::int64_t length = 0; // 0: not well-formed UTF-8
};

// Decodes one UTF-8 sequence, refusing overlong forms, surrogates and values past U+10FFFF. A NUL
// is no continuation byte, so decoding never passes the end of the text.
[[nodiscard]] Rune decode_rune(const char* at) {
    auto byte_at = [at](std::int64_t index) { return static_cast<unsigned char>(at[index]); };
    unsigned char first = byte_at(0);
    // The terminating NUL also comes back from here, as code point 0 with length 1. Loops that
    // advance by the length must therefore stop at the NUL themselves, either by testing for it or
    // because code point 0 fails their character test.
    if (first < 0x80) return {first, 1};
    std::int64_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms, and a
    // continuation byte (0x80 to 0xBF) cannot begin a sequence. The smallest value recorded in
    // each branch is what that length is needed for, and the check after the loop compares against
    // it.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, code_point = first & 0x1Fu, smallest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, code_point = first & 0x0Fu, smallest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, code_point = first & 0x07u, smallest = 0x10000;
    } else {
        return {};
    }
    for (std::int64_t index = 1; index < length; index += 1) {
        unsigned char next = byte_at(index);
        // Returning at the first byte that is not of the form 10xxxxxx keeps the loop from reading
        // beyond a sequence cut short by the end of the text.
        if ((next & 0xC0u) != 0x80u) return {};
        // Each continuation byte adds six bits. For E2 80 A8 the lead gives 2, then 2 << 6 | 0 is
        // 0x80, then 0x80 << 6 | 0x28 is 0x2028.
        code_point = code_point << 6 | (next & 0x3Fu);
    }
    // The lead byte alone does not rule out bad values: E0 80 80 decodes to 0, below 0x800, ED A0
    // 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return {};
    return {code_point, length};
}

// Appends the shortest UTF-8 form. The code point must be at most U+10FFFF and no surrogate, since
// neither is checked here: read_escape replaces lone surrogates first, and read_identifier_name
// passes only characters that its identifier tests accepted. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3,
// giving 0xC0 | 3, and the low six bits are 0x29, giving 0x80 | 0x29.
void append_utf8(std::pmr::string& text, char32_t code_point) {
    auto piece = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (code_point < 0x80) {
        text.push_back(piece(code_point));
    } else if (code_point < 0x800) {
        text.push_back(piece(0xC0 | code_point >> 6));
        text.push_back(piece(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        text.push_back(piece(0xE0 | code_point >> 12));
        text.push_back(piece(0x80 | (code_point >> 6 & 0x3F)));
        text.push_back(piece(0x80 | (code_point & 0x3F)));
    } else {
        text.push_back(piece(0xF0 | code_point >> 18));
        text.push_back(piece(0x80 | (code_point >> 12 & 0x3F)));
        text.push_back(piece(0x80 | (code_point >> 6 & 0x3F)));
        text.push_back(piece(0x80 | (code_point & 0x3F)));
    }
}

// Returns -1 for a byte that is no hexadecimal digit, the NUL included, so digit loops end at the
// end of the text without a separate test.
[[nodiscard]] int hex_digit_value(char byte) {
    if (byte >= '0' && byte <= '9') return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `at`, or -1; stops at the first non-digit (the NUL too).
[[nodiscard]] std::int32_t read_hex(const char* at, int count) {
    std::int32_t value = 0;
    for (int index = 0; index < count; index += 1) {
        int digit = hex_digit_value(at[index]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Stands in for a surrogate escape without a partner, see read_escape.
constexpr char32_t replacement_character = 0xFFFD;

// Takes the signed result of read_hex, so the -1 of a failed read is simply no surrogate and needs
// no check of its own. The same holds for is_low_surrogate.
[[nodiscard]] bool is_high_surrogate(std::int32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
[[nodiscard]] bool is_low_surrogate(std::int32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The state of one parse, passed by reference through the recursion. The vectors and the scratch
// string are reused throughout, so a function that needs their contents after parsing something
// nested must first copy them out with store_text or store_tail.
struct Reader {
    // The next unread byte. Functions that scan ahead use a local pointer and write it back here
    // only on success, so after a failed number this still marks where the number began.
    const char* at = nullptr;
    // Supplies both the working buffers and the storage of the finished tree. It is borrowed, not
    // owned, and has to outlive the result.
    std::pmr::memory_resource* memory = nullptr;
    // Values and members of the open containers; each container takes its tail when it closes.
    std::pmr::vector<Json5_Value> element_stack;
    std::pmr::vector<Json5_Member> member_stack;
    std::pmr::string scratch; // the string or key being decoded
    // The number of arrays and objects now open, kept at or below json5_nesting_limit by
    // enter_container.
    std::int64_t depth = 0;
    Json5_Error error = Json5_Error::None;
    // Points into the source text, as json5_position expects.
    const char* error_at = nullptr;
    // When set, read_string copies malformed bytes unchanged instead of failing with Invalid_Rune.
    // It has no effect on comments, names or other tokens.
    bool raw_bytes_in_strings = false;
};

// A value by copy with a success flag. When ok is false the value means nothing and the reason is
// in the Reader, so a bare "return {};" is right only after a callee has already called fail.
struct Parsed {
    Json5_Value value;
    bool ok = false;
};

// The same convention for strings and keys. The flag is needed because an empty text is a valid
// result: "" decodes to nothing and is no failure.
struct Decoded_Text {
    std::string_view text;
    bool ok = false;
};

// Records why reading stopped; returns the failed result of the caller's type (false, or ok = false).
template <typename Result = bool>
[[nodiscard]] Result fail(Reader& reader, Json5_Error error, const char* at) {
    reader.error = error;
    reader.error_at = at;
    return Result{};
}

// Copies decoded text out of the scratch string, which the next string or key overwrites. The
// bytes get no terminating NUL, and the view may contain NULs from '\0' escapes, so its size has
// to be used. Nothing in this code deallocates the copy; how long it lives is up to the memory
// resource. Empty text allocates nothing and yields a view with a null pointer.
[[nodiscard]] std::string_view store_text(Reader& reader, std::string_view text) {
    if (text.empty()) return {};
    char* copy = static_cast<char*>(reader.memory->allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

// Moves what a closing container gathered on `stack` since `base` into an array of its own.
template <typename T>
[[nodiscard]] std::span<const T> store_tail(Reader& reader, std::pmr::vector<T>& stack, std::size_t base) {
    // The copies are never destroyed individually, so the element type must not need a destructor.
    // A member added to Json5_Value or Json5_Member that owns memory would stop the build here.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    // Nested containers share one stack. For [1, [2, 3], 4] the outer array starts at base 0 and
    // pushes 1, and the inner one starts at base 1 and pushes 2 and 3. On closing, the inner array
    // takes those two and shrinks the stack to one entry. Its own value and 4 follow, so the outer
    // array takes three.
    std::size_t count = stack.size() - base;
    if (count == 0) return {};
    T* copy = static_cast<T*>(reader.memory->allocate(count * sizeof(T), alignof(T)));
    std::uninitialized_copy(stack.data() + base, stack.data() + stack.size(), copy);
    // Gives the stack back to the enclosing container exactly as it was when this one opened. It
    // must come after the copy, which reads the entries removed here.
    stack.resize(base);
    return {copy, count};
}

// blank -> (white_space | '//' any* line_end | '/*' any* '*/')*
[[nodiscard]] bool skip_blank(Reader& reader) {
    for (;;) {
        const char* at = reader.at;
        if (at[0] == '/' && at[1] == '/') {
            at += 2;
            while (*at != '\0') {
                Rune rune = decode_rune(at);
                if (rune.length == 0) return fail(reader, Json5_Error::Invalid_Rune, at);
                // The terminator itself is not consumed: the next turn of the outer loop skips it
                // as white space. A comment that runs to the end of the text needs no terminator.
                if (is_line_terminator(rune.code_point)) break;
                at += rune.length;
            }
            reader.at = at;
            continue;
        }
        if (at[0] == '/' && at[1] == '*') {
            const char* start = at;
            at += 2;
            while (!(at[0] == '*' && at[1] == '/')) {
                // Reports the start of the comment, since the end of the text would not tell the
                // user which comment was left open.
                if (*at == '\0') return fail(reader, Json5_Error::End_Of_File, start);
                Rune rune = decode_rune(at);
                if (rune.length == 0) return fail(reader, Json5_Error::Invalid_Rune, at);
                at += rune.length;
            }
            reader.at = at + 2;
            continue;
        }
        if (*at == '\0') return true;
        Rune rune = decode_rune(at);
        if (rune.length == 0 || !is_white_space(rune.code_point)) return true;
        reader.at += rune.length;
    }
}

// The end of the identifier-like run at `at` (escapes included), to tell a word from its neighbours.
[[nodiscard]] const char* word_end(const char* at) {
    for (;;) {
        // Only the backslash needs special treatment: the 'u' and the hexadecimal digits after it
        // are identifier parts anyway. The escape is not validated or decoded, so the callers
        // compare the spelling as written.
        if (*at == '\\') {
            at += 1;
            continue;
        }
        Rune rune = decode_rune(at);
        if (rune.length == 0 || !is_identifier_part(rune.code_point)) return at;
        at += rune.length;
    }
}

// A number must not run into an identifier, a digit or another point: "0010", "1a" and "1.2.3" are
// no numbers.
[[nodiscard]] bool number_ends_at(const char* at) {
    if (*at == '.' || *at == '\\') return false;
    Rune rune = decode_rune(at);
    // A malformed byte does end the number. It is left at the cursor, where the code that reads on
    // from there meets it.
    return rune.length == 0 || !is_identifier_part(rune.code_point);
}

// Fills in the integer side of a number. The is_integer flag says only how the literal was
// written; fits_int64 says whether the integer field was set. 9223372036854775808 gets the first
// flag but not the second, while -9223372036854775808 gets both.
void set_integer(Json5_Value& value, std::uint64_t magnitude, bool overflow, bool negative) {
    value.is_integer = true;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // A negative value may be one larger in magnitude, because the int64 range reaches from -2^63
    // to 2^63 - 1.
    if (overflow || magnitude > largest + (negative ? 1 : 0)) return;
    value.fits_int64 = true;
    // Conversion to a signed type wraps modulo 2^64, so the most negative int64 comes out right.
    value.integer = negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                             : static_cast<std::int64_t>(magnitude);
}

// hexadecimal -> ('0x' | '0X') hex_digit+    (at: the '0')
[[nodiscard]] bool read_hexadecimal(Reader& reader, const char* at, bool negative, Json5_Value& value) {
    const char* digits = at + 2;
    // From here on reader.at still marks the start of the literal, sign included, which is why
    // errors are reported there and not at the local cursor.
    at = digits;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    double approximation = 0;
    for (int digit = hex_digit_value(*at); digit >= 0; digit = hex_digit_value(*at)) {
        // Tested before the shift: a magnitude above 2^60 - 1 has bits among the top four, which
        // the shift would push out. Leading zeros never trigger it, however many there are. Once
        // set, the flag stays set.
        if (magnitude > std::numeric_limits<std::uint64_t>::max() >> 4) overflow = true;
        magnitude = magnitude << 4 | static_cast<std::uint64_t>(digit);
        approximation = approximation * 16 + digit;
        at += 1;
    }
    // Refuses a bare "0x".
    if (at == digits) return fail(reader, Json5_Error::Invalid_Number, reader.at);
    set_integer(value, magnitude, overflow, negative);
    // The exact 64-bit magnitude is preferred because converting it rounds just once, whereas the
    // running double may round at several digits. The running value serves only when the magnitude
    // has lost its upper bits.
    value.number = overflow ? approximation : static_cast<double>(magnitude);
    if (negative) value.number = -value.number;
    reader.at = at;
    return true;
}

// A decimal literal beyond the range of doubles is an infinity when its decimal exponent is
// positive, else zero. The exponent is the written one plus where the first significant digit sits.
[[nodiscard]] double beyond_double_range(std::string_view integer_digits, std::string_view fraction_digits,
                                         std::int64_t written_exponent) {
    // Finds the power of ten of the first nonzero digit: "123" gives 2, and a zero integer part
    // with the fraction "05" gives -2.
    std::size_t significant = integer_digits.find_first_not_of('0');
    std::int64_t order = 0;
    if (significant != std::string_view::npos) {
        order = static_cast<std::int64_t>(integer_digits.size() - significant) - 1;
    } else {
        std::size_t first = fraction_digits.find_first_not_of('0');
        // A literal made only of zeros stays zero whatever its exponent says, as in 0e999.
        if (first == std::string_view::npos) return 0;
        order = -static_cast<std::int64_t>(first) - 1;
    }
    // 1e400 has order 0 and exponent 400, so it becomes infinity; 0.001e-400 has order -3 and
    // exponent -400, so it becomes zero. Only the sign of the sum matters, because the function is
    // called for literals already known to be out of range.
    return order + written_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// decimal -> ('0' | [1-9] digit*) ('.' digit*)? exponent? | '.' digit+ exponent?
// exponent -> ('e' | 'E') ('+' | '-')? digit+
[[nodiscard]] bool read_decimal(Reader& reader, const char* at, bool negative, Json5_Value& value) {
    const char* integer_start = at;
    while (is_digit(*at))
        at += 1;
    std::string_view integer_digits(integer_start, static_cast<std::size_t>(at - integer_start));
    // A leading zero before more digits is an octal literal in older scripts: JSON5 has none.
    if (integer_digits.size() > 1 && integer_digits[0] == '0') {
        return fail(reader, Json5_Error::Invalid_Number, reader.at);
    }
    bool has_fraction = *at == '.';
    std::string_view fraction_digits;
    if (has_fraction) {
        // Moves past the point first, so the fraction begins at the digit after it. The fraction
        // may be empty, as in "5.".
        const char* fraction_start = at += 1;
        while (is_digit(*at))
            at += 1;
        fraction_digits = {fraction_start, static_cast<std::size_t>(at - fraction_start)};
    }
    // Digits may be missing on one side of the point but not on both, so ".5" and "5." pass while
    // "." and ".e3" do not.
    if (integer_digits.empty() && fraction_digits.empty()) {
        return fail(reader, Json5_Error::Invalid_Number, reader.at);
    }
    bool has_exponent = *at == 'e' || *at == 'E';
    std::int64_t exponent = 0;
    if (has_exponent) {
        at += 1;
        bool exponent_negative = *at == '-';
        if (*at == '+' || *at == '-') at += 1;
        if (!is_digit(*at)) return fail(reader, Json5_Error::Invalid_Number, reader.at);
        // Stops accumulating before the exponent could overflow int64. The largest value reached
        // stays below 2^60, which leaves room for beyond_double_range to add the digit order.
        // Dropping further digits does no harm, since this variable is used only to choose between
        // zero and infinity.
        constexpr std::int64_t saturated = std::int64_t{1} << 60;
        for (; is_digit(*at); at += 1) {
            if (exponent < saturated / 10) exponent = exponent * 10 + (*at - '0');
        }
        if (exponent_negative) exponent = -exponent;
    }

    // Only a plain run of digits counts as an integer, so 1.0 and 1e3 get just the double. When
    // from_chars reports out of range, as for 18446744073709551616, the magnitude holds no usable
    // value and the overflow flag keeps set_integer from looking at it.
    if (!has_fraction && !has_exponent) {
        std::uint64_t magnitude = 0;
        auto [end, error] =
            std::from_chars(integer_digits.data(), integer_digits.data() + integer_digits.size(), magnitude);
        set_integer(value, magnitude, error == std::errc::result_out_of_range, negative);
    }
    // The text handed over begins after the sign, which is applied at the end. That also turns
    // "-0" into negative zero in the double, although its integer is plain 0.
    Number_Read read = number_read(integer_start, at, true);
    double number = read.value;
    // Out of range has to be tested first, as it is settled here by the digits and not treated as
    // an error. Otherwise the conversion must have ended exactly where the scan above did, so that
    // both agree on what the literal is.
    if (read.out_of_range) {
        number = beyond_double_range(integer_digits, fraction_digits, exponent);
    } else if (!read.read || read.end != at) {
        return fail(reader, Json5_Error::Invalid_Number, reader.at);
    }
    value.number = negative ? -number : number;
    reader.at = at;
    return true;
}

// number -> ('+' | '-')? ('Infinity' | 'NaN' | hexadecimal | decimal)
[[nodiscard]] Parsed parse_number(Reader& reader) {
    const char* start = reader.at;
    const char* at = start;
    bool negative = *at == '-';
    if (*at == '+' || *at == '-') at += 1;
    Json5_Value value;
    value.kind = Json5_Kind::Number;
    if (*at == 'I' || *at == 'N') {
        // Takes the whole identifier-like run, so "Infinity2" is compared as one word and refused
        // instead of being split after a valid prefix.
        const char* end = word_end(at);
        std::string_view word(at, static_cast<std::size_t>(end - at));
        if (word == "Infinity") {
            value.number =
                negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        } else if (word == "NaN") {
            // A sign before NaN is accepted and has no effect.
            value.number = std::numeric_limits<double>::quiet_NaN();
        } else {
            return fail<Parsed>(reader, Json5_Error::Invalid_Number, start);
        }
        reader.at = end;
    } else if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        if (!read_hexadecimal(reader, at, negative, value)) return {};
    } else if (!read_decimal(reader, at, negative, value)) {
        return {};
    }
    // One check covers the four forms. It refuses what the separate scanners stop in front of,
    // such as the second point of "1.2.3" or the point in "0x1.5".
    if (!number_ends_at(reader.at)) return fail<Parsed>(reader, Json5_Error::Invalid_Number, start);
    value.token = {start, static_cast<std::size_t>(reader.at - start)};
    return {value, true};
}

// escape -> '\' (one of b f n r t v, '0' not before a digit, 'x' hex{2}, 'u' hex{4}, a line end
//            (dropped: the string goes on), or any other character, standing for itself)
[[nodiscard]] bool read_escape(Reader& reader) {
    const char* at = reader.at + 1;
    std::pmr::string& text = reader.scratch;
    switch (*at) {
    case '\0': return fail(reader, Json5_Error::String_Not_Terminated, at);
    case 'b': text.push_back('\b'); break;
    case 'f': text.push_back('\f'); break;
    case 'n': text.push_back('\n'); break;
    case 'r': text.push_back('\r'); break;
    case 't': text.push_back('\t'); break;
    case 'v': text.push_back('\v'); break;
    case '0':
        // "\0" followed by a digit would look like an old octal escape, so it is refused, as are
        // "\1" to "\9" below.
        if (is_digit(at[1])) return fail(reader, Json5_Error::Invalid_String, reader.at);
        text.push_back('\0');
        break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return fail(reader, Json5_Error::Invalid_String, reader.at);
    case 'x': {
        std::int32_t byte = read_hex(at + 1, 2);
        if (byte < 0) return fail(reader, Json5_Error::Invalid_String, reader.at);
        // The two digits name a code point, not a byte: "\xE9" adds the two bytes C3 A9, which
        // keeps the result valid UTF-8.
        append_utf8(text, static_cast<char32_t>(byte));
        reader.at = at + 3;
        return true;
    }
    case 'u': {
        std::int32_t unit = read_hex(at + 1, 4);
        if (unit < 0) return fail(reader, Json5_Error::Invalid_String, reader.at);
        // Skips the 'u' and its four digits, so the cursor now stands where the second half of a
        // surrogate pair would begin.
        at += 5;
        char32_t code_point = static_cast<char32_t>(unit);
        if (is_high_surrogate(unit) && at[0] == '\\' && at[1] == 'u') {
            std::int32_t low = read_hex(at + 2, 4);
            if (is_low_surrogate(low)) {
                code_point = 0x10000 + (static_cast<char32_t>(unit - 0xD800) << 10) +
                             static_cast<char32_t>(low - 0xDC00);
                at += 6;
            }
        }
        // A surrogate left unpaired has no UTF-8 form.
        if (code_point >= 0xD800 && code_point <= 0xDFFF) code_point = replacement_character;
        append_utf8(text, code_point);
        reader.at = at;
        return true;
    }
    // CR LF is one line end, so both bytes go. Leaving the LF would make read_string report an
    // unterminated string.
    case '\r': reader.at = at[1] == '\n' ? at + 2 : at + 1; return true;
    case '\n': reader.at = at + 1; return true;
    default: {
        Rune rune = decode_rune(at);
        if (rune.length == 0) return fail(reader, Json5_Error::Invalid_Rune, at);
        // U+2028 and U+2029 are line ends too and are dropped after a backslash. Other characters,
        // quotes and the backslash among them, are added as they stand.
        if (rune.code_point != 0x2028 && rune.code_point != 0x2029) {
            text.append(at, static_cast<std::size_t>(rune.length));
        }
        reader.at = at + rune.length;
        return true;
    }
    }
    reader.at = at + 1;
    return true;
}

// string -> '"' (character | escape)* '"' | "'" (character | escape)* "'"
// A character is anything but the quote, a backslash, LF or CR (U+2028 and U+2029 may stand bare).
[[nodiscard]] Decoded_Text read_string(Reader& reader) {
    // Remembers which quote opened the string. The other kind is then an ordinary character, so
    // "it's" needs no escape.
    const char quote = *reader.at;
    reader.at += 1;
    reader.scratch.clear();
    for (;;) {
        const char* at = reader.at;
        if (*at == quote) break;
        // The NUL is tested before decoding, which would return it as a valid rune and carry the
        // cursor past the end of the text.
        if (*at == '\0' || *at == '\n' || *at == '\r') {
            return fail<Decoded_Text>(reader, Json5_Error::String_Not_Terminated, at);
        }
        if (*at == '\\') {
            if (!read_escape(reader)) return {};
            continue;
        }
        Rune rune = decode_rune(at);
        // Treats the malformed byte as a one-byte character and tries to decode again from the
        // next byte. A string read this way may hold text that is not valid UTF-8.
        if (rune.length == 0 && reader.raw_bytes_in_strings) rune.length = 1;
        if (rune.length == 0) return fail<Decoded_Text>(reader, Json5_Error::Invalid_Rune, at);
        reader.scratch.append(at, static_cast<std::size_t>(rune.length));
        reader.at += rune.length;
    }
    reader.at += 1;
    return {store_text(reader, reader.scratch), true};
}

// identifier_name -> identifier_start identifier_part*
// Starts are letters, '$', '_'; parts add digits, combining marks, connectors, U+200C and U+200D.
// Either may be written as a '\u' escape, which must name such a character.
[[nodiscard]] Decoded_Text read_identifier_name(Reader& reader) {
    reader.scratch.clear();
    for (bool first = true;; first = false) {
        const char* at = reader.at;
        char32_t code_point = 0;
        std::int64_t length = 0;
        if (*at == '\\') {
            // An escape gives one 16-bit unit and pairs are not joined, so characters above U+FFFF
            // can stand in a name only when written directly.
            std::int32_t unit = at[1] == 'u' ? read_hex(at + 2, 4) : -1;
            if (unit < 0) return fail<Decoded_Text>(reader, Json5_Error::Invalid_String, at);
            code_point = static_cast<char32_t>(unit);
            length = 6;
            // The escaped character must satisfy the same rules as a bare one, so an escape cannot
            // bring a space or a colon into a name. It also keeps surrogates away from
            // append_utf8, as neither table contains them.
            if (!(first ? is_identifier_start(code_point) : is_identifier_part(code_point))) {
                return fail<Decoded_Text>(reader, Json5_Error::Illegal_Character, at);
            }
        } else {
            Rune rune = decode_rune(at);
            if (rune.length == 0 && *at != '\0')
                return fail<Decoded_Text>(reader, Json5_Error::Invalid_Rune, at);
            code_point = rune.code_point;
            length = rune.length;
            if (rune.length == 0 ||
                !(first ? is_identifier_start(code_point) : is_identifier_part(code_point))) {
                // For the first character this is an error, as in {1: 2}. Later on it just ends
                // the name, and parse_object then looks for the colon.
                if (first) return fail<Decoded_Text>(reader, Json5_Error::Expected_String_For_Object_Key, at);
                break;
            }
        }
        append_utf8(reader.scratch, code_point);
        reader.at += length;
    }
    return {store_text(reader, reader.scratch), true};
}

// word -> 'true' | 'false' | 'null' | 'Infinity' | 'NaN'
[[nodiscard]] Parsed parse_word(Reader& reader) {
    const char* start = reader.at;
    const char* end = word_end(start);
    std::string_view word(start, static_cast<std::size_t>(end - start));
    // The cursor has not moved yet, so parse_number can read the word again from its start.
    if (word == "Infinity" || word == "NaN") return parse_number(reader);
    Json5_Value value;
    if (word == "true" || word == "false") {
        value.kind = Json5_Kind::Boolean;
        value.boolean = word == "true";
    } else if (word != "null") {
        return fail<Parsed>(reader, Json5_Error::Unexpected_Token, start);
    }
    // For null only the token is set; the kind remains the one a default-constructed Json5_Value
    // has.
    value.token = word;
    reader.at = end;
    return {value, true};
}

// Declared ahead because parse_array and parse_object call it for their contents and it calls them
// in turn.
[[nodiscard]] Parsed parse_value(Reader& reader);

// After an element or member: a ',' (which may also trail the last one) or the closing bracket.
[[nodiscard]] bool read_separator(Reader& reader, char closing, bool& closed) {
    if (!skip_blank(reader)) return false;
    if (*reader.at == ',') {
        reader.at += 1;
        return true;
    }
    if (*reader.at == closing) {
        reader.at += 1;
        closed = true;
        return true;
    }
    return fail(reader, *reader.at == '\0' ? Json5_Error::End_Of_File : Json5_Error::Unexpected_Token,
                reader.at);
}

[[nodiscard]] bool enter_container(Reader& reader) {
    // Nesting is bounded because every open container takes a few frames of the call stack.
    // Exactly json5_nesting_limit containers may be open together; the next one is reported as
    // Out_Of_Memory.
    if (reader.depth >= json5_nesting_limit) return fail(reader, Json5_Error::Out_Of_Memory, reader.at);
    // Undone by the container's parser on success only. After a failure the whole parse is given
    // up, so the count no longer matters.
    reader.depth += 1;
    return true;
}

// array -> '[' (value (',' value)* ','?)? ']'
[[nodiscard]] Parsed parse_array(Reader& reader) {
    if (!enter_container(reader)) return {};
    Json5_Value array;
    array.kind = Json5_Kind::Array;
    // The token of a container covers just its opening bracket, not its contents. Objects do the
    // same.
    array.token = {reader.at, 1};
    reader.at += 1;
    std::size_t base = reader.element_stack.size();
    for (bool closed = false; !closed;) {
        if (!skip_blank(reader)) return {};
        // Handles both the empty array and the bracket after a trailing comma. A comma without a
        // value before it, as in [,], goes on to parse_value and is refused there.
        if (*reader.at == ']') {
            reader.at += 1;
            break;
        }
        Parsed element = parse_value(reader);
        if (!element.ok) return {};
        // Pushed only after the element is complete, when a nested array has already removed its
        // own entries from the stack. The elements therefore stay in source order.
        reader.element_stack.push_back(element.value);
        if (!read_separator(reader, ']', closed)) return {};
    }
    array.elements = store_tail(reader, reader.element_stack, base);
    reader.depth -= 1;
    return {array, true};
}

// key -> string | identifier_name
[[nodiscard]] Decoded_Text read_key(Reader& reader) {
    char byte = *reader.at;
    if (byte == '"' || byte == '\'') return read_string(reader);
    // Tested here so that a text ending inside an object is reported as End_Of_File and not as a
    // missing key.
    if (byte == '\0') return fail<Decoded_Text>(reader, Json5_Error::End_Of_File, reader.at);
    return read_identifier_name(reader);
}

// object -> '{' (key ':' value (',' key ':' value)* ','?)? '}'
[[nodiscard]] Parsed parse_object(Reader& reader) {
    if (!enter_container(reader)) return {};
    Json5_Value object;
    object.kind = Json5_Kind::Object;
    object.token = {reader.at, 1};
    reader.at += 1;
    std::size_t base = reader.member_stack.size();
    for (bool closed = false; !closed;) {
        if (!skip_blank(reader)) return {};
        if (*reader.at == '}') {
            reader.at += 1;
            break;
        }
        // Held in a local variable while its value is parsed, because objects nested in the value
        // push onto the same stack and may move its storage.
        Json5_Member member;
        const char* key_start = reader.at;
        Decoded_Text key = read_key(reader);
        if (!key.ok) return {};
        member.key = key.text;
        // Measured before the blanks are skipped, so the token ends with the key. It shows the key
        // as written, quotes and escapes included, while the key field holds the decoded text.
        member.key_token = {key_start, static_cast<std::size_t>(reader.at - key_start)};
        if (!skip_blank(reader)) return {};
        if (*reader.at != ':') {
            Json5_Error error =
                *reader.at == '\0' ? Json5_Error::End_Of_File : Json5_Error::Expected_Colon_After_Key;
            return fail<Parsed>(reader, error, reader.at);
        }
        reader.at += 1;
        Parsed value = parse_value(reader);
        if (!value.ok) return {};
        member.value = value.value;
        // Members are kept in source order and keys are not compared, so a repeated key appears as
        // often as it was written.
        reader.member_stack.push_back(member);
        if (!read_separator(reader, '}', closed)) return {};
    }
    object.members = store_tail(reader, reader.member_stack, base);
    reader.depth -= 1;
    return {object, true};
}

// value -> object | array | string | number | word
[[nodiscard]] Parsed parse_value(Reader& reader) {
    if (!skip_blank(reader)) return {};
    const char* at = reader.at;
    switch (*at) {
    case '\0': return fail<Parsed>(reader, Json5_Error::End_Of_File, at);
    case '{': return parse_object(reader);
    case '[': return parse_array(reader);
    case '"':
    case '\'': {
        Decoded_Text string = read_string(reader);
        if (!string.ok) return {};
        Json5_Value value;
        value.kind = Json5_Kind::String;
        value.string = string.text;
        value.token = {at, static_cast<std::size_t>(reader.at - at)};
        return {value, true};
    }
    case '+':
    case '-':
    case '.':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return parse_number(reader);
    // Punctuation of the grammar in the wrong place is an unexpected token; characters that JSON5
    // gives no meaning to here are reported further down as Illegal_Character.
    case '}':
    case ']':
    case ',':
    case ':': return fail<Parsed>(reader, Json5_Error::Unexpected_Token, at);
    default: break;
    }
    Rune rune = decode_rune(at);
    if (rune.length == 0) return fail<Parsed>(reader, Json5_Error::Invalid_Rune, at);
    // A backslash may begin a word written with escapes. No such word matches a known one, so
    // parse_word reports the run as an unexpected token.
    if (*at == '\\' || is_identifier_start(rune.code_point)) return parse_word(reader);
    return fail<Parsed>(reader, Json5_Error::Illegal_Character, at);
}

// The comparisons stop at the first mismatch, so a text shorter than three bytes is not read
// beyond its NUL.
[[nodiscard]] bool starts_with_byte_order_mark(const char* text) {
    return text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF';
}

} // namespace

// Accepts exactly one value with blanks and comments around it. On success the tree refers both to
// the memory resource and, through its tokens, to the source text. On failure the result carries
// the error and a pointer into the text, and no partial tree is returned.
Json5_Result json5_parse(const char* text, std::pmr::memory_resource& memory, Json5_Parse_Options options) {
    Json5_Result result;
    if (text == nullptr) {
        result.error = Json5_Error::Invalid_Parameter;
        return result;
    }
    Reader reader{
        .at = starts_with_byte_order_mark(text) ? text + 3 : text,
        .memory = &memory,
        .element_stack = std::pmr::vector<Json5_Value>(&memory),
        .member_stack = std::pmr::vector<Json5_Member>(&memory),
        .scratch = std::pmr::string(&memory),
        .raw_bytes_in_strings = options.raw_bytes_in_strings,
    };
    Parsed parsed = parse_value(reader);
    // An unclosed or malformed comment after a valid value still fails the parse; skip_blank has
    // then already recorded the reason.
    if (parsed.ok && !skip_blank(reader)) parsed.ok = false;
    // Anything left over is an error, so "1 2" fails at the 2. The earlier steps must have
    // succeeded, otherwise this would overwrite the error they recorded.
    if (parsed.ok && *reader.at != '\0')
        parsed = fail<Parsed>(reader, Json5_Error::Unexpected_Token, reader.at);
    if (!parsed.ok) {
        result.error = reader.error;
        result.error_at = reader.error_at;
        return result;
    }
    result.value = parsed.value;
    result.ok = true;
    return result;
}

// Walks from the start of the text to the given pointer, so the cost grows with the offset. The
// pointer must lie in the same text. Columns count characters, not bytes, and a leading byte-order
// mark takes up no column.
Json5_Position json5_position(const char* text, const char* at) {
    Json5_Position position;
    const char* cursor = starts_with_byte_order_mark(text) ? text + 3 : text;
    while (cursor < at) {
        auto byte = static_cast<unsigned char>(*cursor);
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8, so these line ends take three
        // bytes.
        bool separator = byte == 0xE2 && cursor[1] == '\x80' && (cursor[2] == '\xA8' || cursor[2] == '\xA9');
        if (byte == '\n' || byte == '\r' || separator) {
            position.line += 1;
            position.column = 1;
            // CR LF counts as one line end. If the pointer stands on that LF, the cursor steps
            // over it, the loop ends, and the position is the start of the next line.
            cursor += separator ? 3 : (byte == '\r' && cursor[1] == '\n') ? 2 : 1;
            continue;
        }
        // Continuation bytes add no column, so the two bytes C3 A9 advance it once.
        if ((byte & 0xC0u) != 0x80u) position.column += 1;
        cursor += 1;
    }
    return position;
}
