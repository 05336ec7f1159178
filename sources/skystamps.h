#pragma once
// Star images for a set of seeing levels and sub-pixel positions, computed
// once so that rendering a frame only adds small precomputed stamps.
#include <cstddef>
#include <vector>

namespace nj::sources {

class StarStamps {
  public:
    // Sub-pixel positions per axis.
    static constexpr int phases = 8;

    // Moffat profiles (beta 3) whose FWHM runs evenly from minFwhm to
    // maxFwhm over the given number of levels.
    StarStamps(double minFwhm, double maxFwhm, int levels);

    int levels() const { return levels_; }
    double fwhm(int level) const;
    // Stamp pixel (i, j) lies at offset (i - radius, j - radius) from the
    // pixel that holds the star's centre; stamps are size() pixels square.
    int radius() const { return radius_; }
    int size() const { return 2 * radius_ + 2; }
    // Unit-sum stamp for a star whose centre lies (phaseX + 0.5) / phases
    // pixels right of and (phaseY + 0.5) / phases below its pixel's centre.
    const float* stamp(int level, int phaseX, int phaseY) const;
    // Largest pixel of a level's stamp whose centre lies nearest a pixel centre.
    float peak(int level) const;

  private:
    std::size_t offset(int level, int phaseX, int phaseY) const;

    double minFwhm_;
    double maxFwhm_;
    int levels_;
    int radius_;
    std::vector<float> data_;
};

}  // namespace nj::sources
