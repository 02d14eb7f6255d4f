#pragma once
// Catalogs of the DOS test images as listed beside them: name, type letter, locked, sectors,
// length from the file header (text: bytes before the first 0) and the body's SHA-256 prefix.

#include <vector>

namespace velbra::testsupport {

struct DosCatalogRow {
  const char* name;
  char type;
  bool locked;
  unsigned sectors;
  unsigned length;
  const char* bodySha16;
};

// dos33/simple-sparse.do
inline const std::vector<DosCatalogRow> kSimpleSparse = {
    {"HELLO", 'A', false, 2, 37, "75ae43c99eb2da3a"},
    {"BAS BIG", 'A', false, 24, 5762, "2dbbc3a232031b2f"},
    {"BAS OVERSIZED", 'A', false, 24, 12, "8cb35639258c86f8"},
    {"BAS SMALL", 'A', false, 2, 12, "8cb35639258c86f8"},
    {"MK-SPARSE-TEXT", 'A', false, 3, 323, "c3404377e0927cd4"},
    {"SPARSE-TEXT", 'T', false, 9, 0, "e3b0c44298fc1c14"},
    {"MK-BIG BIN", 'A', false, 3, 255, "4534256f2a5d1578"},
    {"BIG BIN", 'B', false, 33, 8184, "a7225adb07ad0042"},
    {"OVERSIZED BIN", 'B', false, 33, 8, "46194707528ae299"},
    {"SMALL BIN", 'B', false, 2, 8, "46194707528ae299"},
    {"MK-TXT", 'A', false, 4, 547, "bf3ce474dc0110a5"},
    {"TXT SMALL", 'T', false, 2, 23, "d5ea00ece4c518af"},
    {"TXT BIG", 'T', false, 12, 2790, "e868e47ca430a054"},
    {"TXT NOTRIM", 'T', false, 12, 2790, "06bfc1a6a91d65df"},
    {"CASE TEST", 'B', false, 2, 1, "72dfcfb0c470ac25"},
    {"case test", 'B', false, 2, 2, "f4eae29727d74e1b"},
};

// dos33/dos-forty.do
inline const std::vector<DosCatalogRow> kDosForty = {
    {"HELLO", 'A', false, 2, 52, "0d5c209c5b4b7746"},
};

// dos33/new-init.do
inline const std::vector<DosCatalogRow> kNewInit = {
    {"HELLO", 'A', false, 2, 2, "96a296d224f285c6"},
};

// dos33/system-master-1983.po
inline const std::vector<DosCatalogRow> kSystemMaster33 = {
    {"HELLO", 'A', true, 3, 419, "a8033f6306c5a6a0"},
    {"APPLESOFT", 'I', true, 3, 412, "806ada8d82eda3ee"},
    {"LOADER.OBJ0", 'B', true, 6, 1092, "f8adc0b52ed4ea72"},
    {"FPBASIC", 'B', true, 42, 10240, "9676882149e86edc"},
    {"INTBASIC", 'B', true, 42, 10240, "a7cf8440b247d5c1"},
    {"MASTER", 'A', true, 3, 460, "106108ebea975222"},
    {"MASTER CREATE", 'B', true, 9, 1791, "dc1f9383d9a47fb0"},
    {"COPY", 'I', true, 9, 1824, "65ae1c2a92b158ea"},
    {"COPY.OBJ0", 'B', true, 3, 299, "cb1caa2686d66213"},
    {"COPYA", 'A', true, 9, 1834, "22b55a592f178fca"},
    {"CHAIN", 'B', true, 3, 453, "41b766fd10226ceb"},
    {"RENUMBER", 'A', true, 14, 3071, "141e6a41e7e38bb8"},
    {"FILEM", 'A', true, 3, 430, "b63635ddc78e2402"},
    {"FID", 'B', true, 20, 4687, "e57aa648fce10668"},
    {"CONVERT13", 'A', true, 3, 439, "db8a83b8c187e6f8"},
    {"MUFFIN", 'B', true, 27, 6397, "9c9c6a228ddff340"},
    {"START13", 'A', true, 3, 439, "26481fe0ad07626f"},
    {"BOOT13", 'B', true, 7, 1280, "b835fbebe6e4e220"},
    {"SLOT#", 'A', true, 4, 526, "1afc0967c153e5e8"},
};

// dos32/3.2.1-master.d13
inline const std::vector<DosCatalogRow> kMaster321 = {
    {"HELLO", 'I', true, 2, 140, "d510c04baf580b2d"},
    {"APPLE-TREK", 'I', true, 53, 13173, "7927b2eb8643209a"},
    {"ANIMALS", 'I', true, 18, 4205, "5ca95fbf014a7451"},
    {"UPDATE 3.2.1", 'B', true, 9, 1791, "639c40c11f32ef0a"},
    {"COPY", 'I', true, 14, 3142, "dd63d9ef626e37f3"},
    {"COLOR DEMO", 'I', true, 9, 1882, "3ada70f8240f8647"},
    {"BRICK OUT", 'I', true, 53, 13232, "50aab9c30fed8193"},
    {"SPACE WAR", 'I', true, 26, 6185, "513201816144573d"},
    {"THE INFINITE NO. OF MONKEYS", 'I', true, 50, 12396, "b66aa39803e383b6"},
    {"COLOR SKETCH", 'I', true, 51, 12627, "6cb38a5283d988ae"},
    {"SUPERMATH", 'I', true, 53, 13137, "1faff328ebe2adcc"},
    {"APPLEVISION", 'I', true, 26, 6190, "2a5dddb3955e78f0"},
    {"BIORHYTHM", 'I', true, 17, 4078, "2813f1df9cd3ea39"},
    {"PINBALL", 'I', true, 27, 6627, "fe9eabf6b85c28d4"},
};

// woz/dos32master_2.woz
inline const std::vector<DosCatalogRow> kMaster32 = {
    {"HELLO", 'I', true, 2, 136, "10185bb3d40a854b"},
    {"APPLE-TREK", 'I', true, 53, 13173, "7927b2eb8643209a"},
    {"ANIMALS", 'I', true, 18, 4205, "5ca95fbf014a7451"},
    {"UPDATE 3.2", 'B', true, 9, 1792, "1ba9d028f92586d8"},
    {"COPY", 'I', true, 14, 3142, "dd63d9ef626e37f3"},
    {"COLOR DEMO", 'I', true, 9, 1882, "3ada70f8240f8647"},
    {"BRICK OUT", 'I', true, 53, 13205, "d8912efe23f8e571"},
    {"SPACE WAR", 'I', true, 26, 6185, "513201816144573d"},
    {"THE INFINITE NO. OF MONKEYS", 'I', true, 50, 12396, "b66aa39803e383b6"},
    {"COLOR SKETCH", 'I', true, 51, 12627, "6cb38a5283d988ae"},
    {"SUPERMATH", 'I', true, 53, 13137, "1faff328ebe2adcc"},
    {"APPLEVISION", 'I', true, 26, 6190, "2a5dddb3955e78f0"},
    {"BIORHYTHM", 'I', true, 17, 4078, "2813f1df9cd3ea39"},
    {"PINBALL", 'I', true, 27, 6627, "fe9eabf6b85c28d4"},
};

// nib/aw-init.nib
inline const std::vector<DosCatalogRow> kAwInit = {
    {"HIYA", 'I', false, 2, 0, "e3b0c44298fc1c14"},
};

}  // namespace velbra::testsupport
