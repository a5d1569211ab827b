#include "shader_sources.h"

namespace kit::shaders {

namespace {

// One input of a vertex shader at its location.
std::string in(unsigned location, const char* declaration) {
    return "layout(location = " + std::to_string(location) + ") in " + declaration + ";\n";
}

} // namespace

std::string quadVertex() {
    return in(kQuadPosition, "vec2 aPosition") + in(kQuadUv, "vec2 aUv") + in(kQuadColor, "vec4 aColor") +
           in(kQuadTextureAlpha, "float aTextureAlpha") + R"(out vec2 vUv;
out vec4 vColor;
out float vTextureAlpha;
void main() {
    vUv = aUv;
    vColor = aColor;
    vTextureAlpha = aTextureAlpha;
    gl_Position = vec4(aPosition.x / 320.0 - 1.0, 1.0 - aPosition.y / 240.0, 0.0, 1.0);
}
)";
}

std::string quadFragment() {
    return R"(in vec2 vUv;
in vec4 vColor;
in float vTextureAlpha;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    if (vTextureAlpha < 0.5) t.a = 1.0;
    oColor = t * vColor;
}
)";
}

std::string modelKind(bool specular, bool textured, bool discard, bool copiesInTexture) {
    return std::string("#define SPECULAR ") + (specular ? "1" : "0") + "\n#define TEXTURED " + (textured ? "1" : "0") +
           "\n#define DISCARD " + (discard ? "1" : "0") + "\n#define COPIES_IN_TEXTURE " + (copiesInTexture ? "1" : "0") +
           "\n";
}

// Lit per vertex, as fixed-function lighting does: one directional light,
// emissive + ambient + diffuse (clamped, later times the texture) plus the
// Blinn-Phong specular towards the eye. SPECULAR leaves the highlight in,
// TEXTURED the texture, DISCARD the test that leaves out wholly transparent
// pixels. COPIES_IN_TEXTURE reads each copy's matrices from the texture
// uCopies (kCopyTexels texels a copy, kCopiesPerRow copies a row) instead
// of per-instance attributes: the copy of a vertex is uCopyBase and its
// index over uModelVertices (the model's vertices repeated once per copy).
std::string modelVertex() {
    std::string text = "\n" + in(kModelPosition, "vec3 aPosition") + in(kModelNormal, "vec3 aNormal") +
                       in(kModelUv, "vec2 aUv") + in(kModelDiffuse, "vec4 aDiffuse") +
                       in(kModelAmbient, "vec3 aAmbient") + in(kModelEmissive, "vec3 aEmissive") +
                       in(kModelSpecular, "vec4 aSpecular");
    text += "#if COPIES_IN_TEXTURE\nuniform highp sampler2D uCopies;\nuniform int uCopyBase;\nuniform int uModelVertices;\n"
            "#define COPIES_PER_ROW " + std::to_string(kCopiesPerRow) + "\n#define COPY_TEXELS " +
            std::to_string(kCopyTexels) + "\n#else\n";
    for (unsigned c = 0; c < 4; ++c)
        text += in(kCopyModelColumn0 + c, ("vec4 iModel" + std::to_string(c)).c_str());
    for (unsigned c = 0; c < 3; ++c)
        text += in(kCopyNormalColumn0 + c, ("vec3 iNormal" + std::to_string(c)).c_str());
    text += "#endif\n";
    return text + R"(uniform mat4 uViewProjection;
uniform vec3 uEye;
uniform vec3 uLight;
uniform float uAmbientLight;
#if TEXTURED
out vec2 vUv;
#endif
out vec4 vColor;
#if SPECULAR
out vec3 vSpecular;
#endif
void main() {
#if COPIES_IN_TEXTURE
    int copy = uCopyBase + gl_VertexID / uModelVertices;
    ivec2 at = ivec2(copy % COPIES_PER_ROW * COPY_TEXELS, copy / COPIES_PER_ROW);
    vec4 iModel0 = texelFetch(uCopies, at, 0);
    vec4 iModel1 = texelFetch(uCopies, at + ivec2(1, 0), 0);
    vec4 iModel2 = texelFetch(uCopies, at + ivec2(2, 0), 0);
    vec4 iModel3 = texelFetch(uCopies, at + ivec2(3, 0), 0);
    vec4 n01 = texelFetch(uCopies, at + ivec2(4, 0), 0);
    vec4 n12 = texelFetch(uCopies, at + ivec2(5, 0), 0);
    vec4 n2 = texelFetch(uCopies, at + ivec2(6, 0), 0);
    vec3 iNormal0 = n01.xyz, iNormal1 = vec3(n01.w, n12.xy), iNormal2 = vec3(n12.zw, n2.x);
#endif
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
    vec3 n = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0);
    vec3 toLight = -uLight;
    float nl = max(dot(n, toLight), 0.0);
    vColor = vec4(clamp(aEmissive + uAmbientLight * aAmbient + aDiffuse.rgb * nl, 0.0, 1.0), aDiffuse.a);
#if SPECULAR
    vSpecular = vec3(0.0);
    if (nl > 0.0) {
        vec3 toEye = uEye - world.xyz;
        float eyeLen = length(toEye);
        vec3 h = toLight + (eyeLen > 0.0 ? toEye / eyeLen : vec3(0.0));
        float hLen = length(h);
        float nh = hLen > 0.0 ? max(dot(n, h / hLen), 0.0) : 0.0;
        vSpecular = aSpecular.rgb * (aSpecular.a > 0.0 ? pow(nh, aSpecular.a) : 1.0);
    }
#endif
#if TEXTURED
    vUv = aUv;
#endif
    gl_Position = uViewProjection * world;
}
)";
}

std::string modelFragment() {
    return R"(
#if TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
in vec4 vColor;
#if SPECULAR
in vec3 vSpecular;
#endif
uniform float uAlpha;
out vec4 oColor;
void main() {
#if TEXTURED
    vec4 t = texture(uTexture, vUv);
#else
    const vec4 t = vec4(1.0); // what a white texture gives
#endif
#if SPECULAR
    oColor = vec4(clamp(vColor.rgb * t.rgb + vSpecular, 0.0, 1.0), vColor.a * t.a * uAlpha);
#else
    oColor = vec4(clamp(vColor.rgb * t.rgb, 0.0, 1.0), vColor.a * t.a * uAlpha);
#endif
#if DISCARD
    if (oColor.a <= 0.0) discard;
#endif
}
)";
}

// The picture scaled into the window in one pass. Each window pixel covers
// a small square of picture pixels; where that square straddles the edge
// between two picture pixels, both count by the share they cover (the
// linear filter does the mixing), elsewhere the one picture pixel it lies in
// is taken as it is. Picture pixels so keep their sharp edges at any size.
std::string sharpVertex() {
    return R"(void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";
}

std::string sharpFragment() {
    return R"(uniform sampler2D uPicture;
uniform vec2 uOrigin; // the picture's lower left corner in the window
uniform vec2 uScale;  // window pixels per picture pixel
out vec4 oColor;
void main() {
    vec2 size = vec2(640.0, 480.0);
    vec2 t = (gl_FragCoord.xy - uOrigin) / uScale;
    if (uScale.x < 1.0) {
        // Smaller than the picture: its mipmaps, filtered.
        oColor = texture(uPicture, t / size);
        return;
    }
    vec2 h = 0.5 / uScale;
    vec2 edge = floor(t + h);
    vec2 share = clamp((t + h - edge) / (2.0 * h), 0.0, 1.0);
    oColor = texture(uPicture, (edge - 0.5 + share) / size);
}
)";
}

} // namespace kit::shaders
