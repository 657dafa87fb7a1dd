// Three kinds of file are XOR-scrambled against casual reading; this is no encryption. Each key has
// a default that the environment can replace.
#pragma once

#include <string>
#include <string_view>

namespace SLAM {

std::string parameterFileKey();  // TRAJMAP_PARAM_KEY
std::string lidarTableKey();     // TRAJMAP_LIDAR_TABLE_KEY
char logKey();                   // the first character of TRAJMAP_LOG_KEY

// Scrambles or unscrambles in place. An empty key changes nothing.
void xorEncryptDecrypt(std::string& data, std::string_view key);

}  // namespace SLAM
