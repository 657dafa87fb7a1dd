#pragma once

namespace NMEA {

struct UtmPosition {
  double easting = 0;
  double northing = 0;  // from 10,000 km south of the equator in the southern hemisphere
};

// The UTM zone of a longitude in degrees.
int bandsCal_(double longitude);

// From WGS 84 degrees.
UtmPosition LatLonToUTMXY_(double latitude, double longitude, int zone);

}  // namespace NMEA
