/*
 * Prints the calibration as JSON to standard output.
 */
#include <iostream>

#include "sim/scene/calibration.h"

int main() { std::cout << sim::calibration_json(); }
