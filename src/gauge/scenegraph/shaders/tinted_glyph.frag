#version 440

layout(location = 0) in vec2 texCoord;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 matrix;
    float opacity;
};

layout(binding = 1) uniform sampler2D coverage;

// The atlas holds coverage only; each quad brings its own premultiplied colour.
void main()
{
    fragColor = color * texture(coverage, texCoord).a;
}
