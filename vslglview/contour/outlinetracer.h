#pragma once
#include "slicegeometry.h"

namespace contour {

// Walks one outline of a closed shell from face `start` across shared edges.
// Where more than two faces share an edge (solids glued face to face, each
// written whole) the walk goes on into a face of that edge not yet used in
// this plane, or closes on the start face when it comes back to the edge it
// began on: every crossed face then joins exactly one closed outline, and the
// outlines filled even-odd give the glued solids' section whatever faces
// they pair at the shared edges. The walk ends early when it meets a face
// already used in this plane or a missing link (damaged shells); the
// partial outline is then kept only when it still encloses an area (three
// points or more).
class OutlineTracer {
public:
    OutlineTracer(const MyMesh& mesh, PlaneVisits& visits) : m_mesh(mesh), m_visits(visits) {}

    bool Trace(uint32_t start, float h, ClipperLib::Path& path)
    {
        path.clear();
        int e;
        if (EdgeReaches(start, 0, h))
            e = 0;
        else if (EdgeReaches(start, 1, h))
            e = 1;
        else
            return false;
        const int startEdge = e;
        path.push_back(Crossing(start, e, h));
        uint32_t c = start;
        for (;;) {
            const int x = EdgeReaches(c, (e + 1) % 3, h) ? (e + 1) % 3 : (e + 2) % 3;
            path.push_back(Crossing(c, x, h));
            m_visits.Visit(c);
            uint32_t next;
            int nextEdge;
            NextFace(c, x, start, startEdge, next, nextEdge);
            if (next == start)
                return true;
            if (next == c || next >= m_mesh.FaceCount() || nextEdge < 0 || nextEdge > 2 ||
                m_mesh.face[next].IsD() || m_visits.IsVisited(next))
                return path.size() >= 3;
            c = next;
            e = nextEdge;
        }
    }

private:
    // More faces than this on one edge: the links are not trusted.
    static constexpr int kMaxFacesOnEdge = 64;

    bool EdgeReaches(uint32_t f, int e, float h) const
    {
        return Reaches(m_mesh.P(f, e).Z(), m_mesh.P(f, (e + 1) % 3).Z(), h);
    }
    ClipperLib::IntPoint Crossing(uint32_t f, int e, float h) const
    {
        return CrossingPoint(m_mesh.P(f, e), m_mesh.P(f, (e + 1) % 3), h);
    }
    bool LinkValid(uint32_t f, int e) const
    {
        return f < m_mesh.FaceCount() && e >= 0 && e <= 2 && !m_mesh.face[f].IsD();
    }

    // The face across edge x of c and that edge's index in it. Across an
    // edge of two faces, the other one. Across an edge of more, on its
    // face ring: the start face when the edge is the one the outline began
    // on, else the first face not yet used in this plane, preferring one
    // that runs the edge the other way (the same orientation as c), so that
    // an outline keeps its sense. A ring that is broken, or offers neither,
    // leaves the plain link, which the walk then ends on as before.
    void NextFace(uint32_t c, int x, uint32_t start, int startEdge, uint32_t& next, int& nextEdge) const
    {
        const MyFace& fc = m_mesh.face[c];
        next = fc.ff[x];
        nextEdge = fc.ffi[x];
        if (next == c || !LinkValid(next, nextEdge))
            return;
        const MyFace& fn = m_mesh.face[next];
        if (fn.ff[nextEdge] == c && fn.ffi[nextEdge] == x)
            return; // two faces on the edge
        const uint32_t a = fc.v[x], b = fc.v[(x + 1) % 3];
        uint32_t pick = vcg::kNone;
        int pickEdge = -1;
        bool pickReversed = false;
        uint32_t g = next;
        int ge = nextEdge;
        for (int guard = 0; g != c; ++guard) {
            if (guard >= kMaxFacesOnEdge || !LinkValid(g, ge))
                return;
            const MyFace& fg = m_mesh.face[g];
            const uint32_t ga = fg.v[ge], gb = fg.v[(ge + 1) % 3];
            const bool reversed = ga == b && gb == a;
            if (!reversed && !(ga == a && gb == b))
                return; // a link to another edge
            if (g == start && ge == startEdge) {
                next = start;
                nextEdge = startEdge;
                return;
            }
            if (g != start && !m_visits.IsVisited(g) && (pick == vcg::kNone || (reversed && !pickReversed))) {
                pick = g;
                pickEdge = ge;
                pickReversed = reversed;
            }
            const uint32_t ng = fg.ff[ge];
            ge = fg.ffi[ge];
            g = ng;
        }
        if (pick != vcg::kNone) {
            next = pick;
            nextEdge = pickEdge;
        }
    }

    const MyMesh& m_mesh;
    PlaneVisits& m_visits;
};

} // namespace contour
