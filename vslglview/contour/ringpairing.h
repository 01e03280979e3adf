#pragma once
#include "mesh/mymesh.h"

#include <cstdint>
#include <vector>

namespace contour {

// Pairs the faces round every edge of more than two faces, so that outlines
// follow the solids a shell is made of. Such an edge arises where solids are
// glued face to face, overlap or touch, where a body is written twice, and
// at double-sided or repeated facets; its faces link in a ring, where the
// face across does not lead back.
//
// A sheet of faces (joined across edges of two faces) that meets such an
// edge with one face running each way goes on through it. Round an edge,
// for the other faces, each face has its solid (the side its winding turns away
// from) on one hand: turning about the edge, a face opens a wedge of its
// solid or closes one. Faces are paired as brackets nest: a face that opens
// a wedge with the next face that closes it, the innermost pairs first. A
// face left over (a stray facet, the loose one of a double-sided pair) has
// no partner there. Coinciding faces close before they open, so two solids
// glued face to face keep their own glue faces, and of two facets written
// the same way the first written is paired.
//
// The pairs and the plain links of edges of two faces split the faces into
// surfaces. A closed surface encloses a solid, wound outward or inside out;
// a surface with a face left over somewhere is open.
class RingPairing {
public:
    // False (and nothing kept) when the mesh has no edge of more than two faces.
    bool Build(const MyMesh& mesh);
    bool HasRings() const { return !m_link.empty(); }

    enum class Across { Plain, Paired, Loose };
    // What lies across edge e of f: a plain link (an edge of two faces, a
    // border, or no ring here), a partner (g, ge), or nothing (loose).
    Across Link(uint32_t f, int e, uint32_t& g, int& ge) const;

    // The surface of a face, and what it is. Only with rings.
    uint32_t SurfaceOf(uint32_t f) const { return m_surfaceOf[f]; }
    bool Closed(uint32_t s) const { return m_surfaces[s] & kClosed; }
    // Through no edge more than once: its outlines in a plane do not overlap
    // one another (a body written twice, welded into one surface, does).
    bool Simple(uint32_t s) const { return m_surfaces[s] & kSimple; }
    // Encloses a negative volume: its faces look inward.
    bool InsideOut(uint32_t s) const { return m_surfaces[s] & kInsideOut; }
    // A face with an edge of more than two faces.
    bool OnRing(uint32_t f) const;
    // Taken as wound the other way: a face of a solid found inside out
    // (InsideOut and the sense of outlines then count it turned).
    bool Turned(uint32_t f) const { return !m_turned.empty() && m_turned[f]; }

    // More faces than this on one edge: the links are not trusted, and the
    // faces are left without partners there.
    static constexpr int kMaxFacesOnEdge = 64;

private:
    static constexpr int kPasses = 3;
    static constexpr uint32_t kPlain = 0xFFFFFFFEu;
    static constexpr uint32_t kLoose = 0xFFFFFFFFu;
    enum : uint8_t { kClosed = 1, kSimple = 2, kInsideOut = 4 };

    struct Scratch; // a ring's working lists, kept from ring to ring
    void PairRing(const MyMesh& mesh, uint32_t f, int e, std::vector<uint32_t>& pairs, Scratch& scratch);
    void LabelSurfaces(const MyMesh& mesh, const std::vector<uint32_t>& pairs, const std::vector<uint32_t>& ringEnds);

    std::vector<uint32_t> m_link;      // per face edge (3f + e): kPlain, kLoose or the partner's 3g + ge
    std::vector<uint32_t> m_surfaceOf; // per face
    std::vector<uint8_t> m_surfaces;   // per surface: its flags
    std::vector<uint8_t> m_turned;     // per face, when some are
    std::vector<uint32_t> m_sheetOf;   // per face while pairing: its sheet (faces joined across edges of two)
};

} // namespace contour
