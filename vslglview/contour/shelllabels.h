#pragma once
#include "mesh/mymesh.h"

#include <QVector>

namespace contour {

// Connected sets of faces across the face-face links, numbered in the order
// of their lowest face index (breadth-first from it, edges in order 0, 1, 2).
// Returns the number of shells.
int LabelShells(const MyMesh& mesh, QVector<uint>& shellOfFace);

// A face that borders a hole: one of its edges has no other face (the face
// is its own neighbour across it). Deleted faces border nothing.
inline bool BordersHole(const MyMesh& mesh, uint32_t f)
{
    const MyFace& fc = mesh.face[f];
    return !fc.IsD() && (fc.ff[0] == f || fc.ff[1] == f || fc.ff[2] == f);
}

// A mesh the slicers cut, with its shell labels (relabelled when they do not
// describe its faces).
struct ShellMesh {
    MyMesh& mesh;
    QVector<uint>& shellOfFace;
    int& shellCount;
};

} // namespace contour
