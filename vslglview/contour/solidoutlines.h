#pragma once
#include "contours.h"
#include "outlinetracer.h"
#include "ringpairing.h"

#include <QVector>

#include <cstdint>
#include <vector>

namespace contour {

// The outlines traced in one plane from shells with edges of more than two
// faces. A layer of such a shell whose outlines all go round one simple
// closed surface is that solid's section filled even-odd, as for any shell.
// Any other is marked for a union: the outlines round each closed surface,
// turned to run counter-clockwise round its solid, make a group filled
// non-zero (a solid written twice counts once, an overlap is solid, a solid
// wound inside out keeps its region), the groups are united, and the
// partial outlines of open surfaces after them are filled even-odd.
class GluedPlane {
public:
    explicit GluedPlane(const RingPairing& rings) : m_rings(rings) {}

    // The outline just appended to `outlines` (slot `slot`), traced from
    // `startFace` as `walk` tells.
    void Add(int slot, const ClipperLib::Paths& outlines, uint32_t startFace, const OutlineTracer::Walk& walk);
    // The plane is traced: marks the layers that need a union.
    void Finish(ShellLayerContours& out, int layer);

private:
    struct Traced {
        int slot;
        uint32_t index; // in the slot's outlines of the layer
        uint32_t surface;
        bool closed, simple, reverse;
    };
    void MarkUnion(ShellLayerContours::Slot& slot, int layer, size_t from, size_t to);

    const RingPairing& m_rings;
    std::vector<Traced> m_traced;
};

// Faces of open shells written twice over the same three corners (a glue
// face of solids each written whole): where an open shell's outlines run
// over them, two outlines run along one another, and the layer is united.
class TwinFaces {
public:
    TwinFaces(const MyMesh& mesh, const RingPairing& rings, const QVector<uint>& shellOfFace,
              const std::vector<uint8_t>& openShell);
    // One of the faces [begin, end) is written twice.
    bool Any(const uint32_t* begin, const uint32_t* end) const;

private:
    void Mark(uint32_t f, uint32_t n);
    std::vector<uint8_t> m_twin;
};

} // namespace contour
