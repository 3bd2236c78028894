#pragma once

#include "engine/HashGrid.h"

#include <cstddef>
#include <cstdint>

// The finer index of a crowded cell: a balanced k-d tree over the cell's nodes (see SubGrid), its
// build and the two searches that give the list walk's exact result.

// Slots the tree over `count` nodes takes in each of the split and lowest-number arrays; a function
// of the count alone, so every cell's place in those arrays is known before any tree is built.
size_t cellTreeSlots(uint32_t count);

// Puts the nodes e[0, count) in tree order and writes the tree's split planes and the lowest list
// number of each subtree into cellTreeSlots(count) slots of value, axis and low (slots the tree leaves
// unused keep what they hold). While the tree is built, each node's `next` marks its list number
// instead of a link: it points at origin + that number. lo and hi: the box of the nodes.
void buildCellTree(GridNode* e, uint32_t count, const GridNode* origin, const float lo[3], const float hi[3],
    float* value, uint8_t* axis, uint32_t* low);

// A built tree: its nodes in tree order from block position `base`, their list numbers, the split
// planes and the lowest list number of every subtree.
struct CellTree
{
    const GridNode* e;
    uint32_t base;
    uint32_t count;
    const uint32_t* rank;
    const float* value;
    const uint8_t* axis;
    const uint32_t* low;
};

// Nearest node of a crowded cell that beats the best so far: nearer than `d`, or as near with a
// lower number once a node of this cell holds the place (`own`).
struct TreeBest
{
    double d;
    uint32_t rank = 0, at = 0; // list number and block position of the node
    bool own = false;
};

// Lowest-numbered node closer than sqrt(minSq): true with its block position and squared distance.
// The nodes met on the way also bound `best` for the nearest-node search that follows when none is.
// gap: distance from p to the box of the tree's nodes on each axis (0 inside).
bool lowestBelow(const CellTree& t, const double p[3], double minSq, const double gap[3], uint32_t& at,
    double& d2, TreeBest& best);

// Improves `best` by the tree's nodes.
void nearestInTree(const CellTree& t, const double p[3], const double gap[3], TreeBest& best);
