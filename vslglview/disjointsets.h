#pragma once
#include <algorithm>
#include <numeric>
#include <vector>

// Union-find over 0..n-1 whose representative is the smallest member, so
// that sets come out numbered in the order of their first member.
class DisjointSets {
public:
    explicit DisjointSets(int n = 0) { Reset(n); }
    void Reset(int n)
    {
        m_parent.resize(size_t(std::max(0, n)));
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    int Find(int i)
    {
        while (m_parent[size_t(i)] != i) {
            m_parent[size_t(i)] = m_parent[size_t(m_parent[size_t(i)])];
            i = m_parent[size_t(i)];
        }
        return i;
    }
    void Unite(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            m_parent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> m_parent;
};
