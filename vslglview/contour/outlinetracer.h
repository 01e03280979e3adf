#pragma once
#include "ringpairing.h"
#include "slicegeometry.h"

#include <algorithm>

namespace contour {

// Walks one outline of a closed shell from face `start` across shared edges.
// Across an edge of more than two faces the walk goes on into the face
// `rings` pairs with (see RingPairing), so that it follows one solid; where
// the face has no partner there (a stray facet) the walk is cut, and it is
// then walked the other way from the start as well, so the outline holds
// every face crossed between the two cuts. The walk also ends early when it
// meets a face already used in this plane or a missing link (damaged
// shells); a partial outline is kept only when it still encloses an area
// (three points or more).
class OutlineTracer {
public:
    OutlineTracer(const MyMesh& mesh, PlaneVisits& visits, const RingPairing* rings = nullptr)
        : m_mesh(mesh), m_visits(visits), m_rings(rings && rings->HasRings() ? rings : nullptr)
    {
    }

    // How the walk went: whether it came back to its start, and by how many
    // faces more it ran as their winding has it for a solid wound outward
    // (counter-clockwise round the solid, seen from above) than against.
    struct Walk {
        bool closed = false;
        long long agreement = 0;
    };

    bool Trace(uint32_t start, float h, ClipperLib::Path& path, Walk* walk = nullptr)
    {
        path.clear();
        Walk w;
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
        bool cut = false;
        for (;;) {
            const int x = Exit(c, e, h);
            path.push_back(Crossing(c, x, h));
            m_visits.Visit(c);
            w.agreement += Agreement(c, e, x, h);
            uint32_t next;
            int nextEdge;
            if (!Across(c, x, next, nextEdge)) {
                cut = true;
                break;
            }
            if (next == start) {
                w.closed = true;
                break;
            }
            if (!Usable(c, next, nextEdge))
                break;
            c = next;
            e = nextEdge;
        }
        if (cut)
            WalkBack(start, startEdge, h, path, w);
        if (walk)
            *walk = w;
        return w.closed || path.size() >= 3;
    }

private:
    bool EdgeReaches(uint32_t f, int e, float h) const
    {
        return Reaches(m_mesh.P(f, e).Z(), m_mesh.P(f, (e + 1) % 3).Z(), h);
    }
    ClipperLib::IntPoint Crossing(uint32_t f, int e, float h) const
    {
        return CrossingPoint(m_mesh.P(f, e), m_mesh.P(f, (e + 1) % 3), h);
    }
    // The other edge of f the plane crosses, entering through e.
    int Exit(uint32_t f, int e, float h) const { return EdgeReaches(f, (e + 1) % 3, h) ? (e + 1) % 3 : (e + 2) % 3; }

    // +1 when entering f through e and leaving through x runs as f's winding
    // has it for a solid wound outward, -1 against. The corner the two edges
    // share lies alone on its side of the plane; leaving through the edge
    // that starts at it runs clockwise round a solid below a corner above.
    int Agreement(uint32_t f, int e, int x, float h) const
    {
        const bool outOfCorner = x == (e + 1) % 3;
        const int corner = outOfCorner ? x : e;
        const bool above = m_mesh.P(f, corner).Z() > h;
        const int sense = outOfCorner != above ? 1 : -1;
        return m_rings && m_rings->Turned(f) ? -sense : sense;
    }

    // The face across edge x of c and that edge's index in it; false where
    // the walk is cut (a face without partner on a ring).
    bool Across(uint32_t c, int x, uint32_t& next, int& nextEdge) const
    {
        const MyFace& fc = m_mesh.face[c];
        next = fc.ff[x];
        nextEdge = fc.ffi[x];
        if (!m_rings)
            return true;
        return m_rings->Link(c, x, next, nextEdge) != RingPairing::Across::Loose;
    }

    bool Usable(uint32_t c, uint32_t next, int nextEdge) const
    {
        return next != c && next < m_mesh.FaceCount() && nextEdge >= 0 && nextEdge <= 2 &&
               !m_mesh.face[next].IsD() && !m_visits.IsVisited(next);
    }

    // From the start face back across its entry edge, until that walk is
    // cut or stopped too: its crossings go in front of the outline.
    void WalkBack(uint32_t start, int startEdge, float h, ClipperLib::Path& path, Walk& w) const
    {
        ClipperLib::Path back;
        uint32_t c = start, prev;
        int x = startEdge, prevEdge;
        while (Across(c, x, prev, prevEdge) && Usable(c, prev, prevEdge) && prev != start) {
            const int y = Exit(prev, prevEdge, h);
            back.push_back(Crossing(prev, y, h));
            m_visits.Visit(prev);
            w.agreement -= Agreement(prev, prevEdge, y, h);
            c = prev;
            x = y;
        }
        path.insert(path.begin(), back.rbegin(), back.rend());
    }

    const MyMesh& m_mesh;
    PlaneVisits& m_visits;
    const RingPairing* m_rings;
};

} // namespace contour
