#pragma once
// Model quads kept in GPU memory for draws that repeat every frame (the item meshes of the hand
// renderer): the vertices are uploaded once into a buffer of their own, and a copy costs a matrix
// and a draw. The buffer ends in a table of the 256 light pairs (sky level x 16 + block level,
// four bytes each: sky x 17, block x 17, 0, 0), from which the vertex array's light attribute
// reads one entry per draw instead of the vertices' own light bytes. Made and drawn by the world
// renderer; main thread, GL context current.
#include <cstdint>

#include "client/render/gl/gl_functions.h"
#include "client/render/gl/matrices.h"

namespace drovik {

class ModelMesh {
public:
    ModelMesh() = default;
    ~ModelMesh();
    ModelMesh(const ModelMesh&) = delete;
    ModelMesh& operator=(const ModelMesh&) = delete;

    // Whole quads drawn (0: nothing was made).
    uint32_t quads() const { return quads_; }
    // The quad index buffer the vertex array was made over.
    GLuint indexBuffer() const { return indexBuffer_; }

private:
    friend class WorldRenderer;
    GLuint vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    uint32_t quads_ = 0;
};

// One draw of a model mesh: its view-projection matrix and the light levels (0..15) it is lit by.
struct ModelMeshDraw {
    Matrix4f viewProj;
    const ModelMesh* mesh = nullptr;
    uint8_t sky = 15, block = 0;
};

}  // namespace drovik
