// Shaders generated per state combination: Direct3D 7's vertex lighting, fog
// and texture-stage operations written out as GLSL for the states a draw uses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/d3d/GLCore.h"

// Packs every field of the description that changes the generated source into key words, so
// descriptions that produce the same shaders give equal keys. w[1] keeps the flags and small enums
// at fixed bit offsets, so each value must fit its slot. For example, lightCount shifted by 1 may
// use bits 1 to 4, because bit 5 holds specularEnable, so up to 15 lights fit. A larger value
// would spill into the neighbouring field.
SGLShaderKey SGLShaderDesc::Key() const {
    SGLShaderKey k;
    k.w[0] = fvf;
    k.w[1] = (lighting ? 1u : 0u) | lightCount << 1 | (specularEnable ? 1u << 5 : 0u) |
             (flat ? 1u << 6 : 0u) | fogKind << 7 | fogMode << 9 | (rangeFog ? 1u << 11 : 0u) |
             alphaFunc << 12 | stages << 16 | diffuseSource << 20 | specularSource << 22 |
             ambientSource << 24 | emissiveSource << 26 | (itemTable ? 1u << 28 : 0u);
    uint32_t types = 0;
    // Each of the eight lights gets two bits, filling the low 16 bits of w[2]; a light type value
    // of 4 or more would run into the next light's pair.
    for (int i = 0; i < 8; ++i) types |= lightTypes[i] << (i * 2);
    k.w[2] = types;
    // Stage s uses the words starting at 3 + s * 4, so stage 1's colour word is w[7]. The
    // operation and its two arguments sit 8 bits apart, so each must fit in a byte.
    for (int s = 0; s < 3; ++s) {
        k.w[3 + s * 4] = colorOp[s] | colorArg1[s] << 8 | colorArg2[s] << 16;
        k.w[4 + s * 4] = alphaOp[s] | alphaArg1[s] << 8 | alphaArg2[s] << 16;
        k.w[5 + s * 4] = texCoord[s] | (hasTexture[s] ? 1u << 8 : 0u) | (keyed[s] ? 1u << 9 : 0u);
    }
    return k;
}

namespace {

// Turns a texture-stage argument into a GLSL vec4 expression. The select bits pick the source, and
// any source not listed, diffuse included, falls to vDiffuse. "t" plus the stage number names the
// sample that FragmentShader declares for that stage. Replicate is applied before complement, so
// TEXTURE with both flags on stage 1 gives "(vec4(1.0) - vec4(t1.a))".
std::string Arg(uint32_t a, int stage) {
    std::string base;
    switch (a & D3DTA_SELECTMASK) {
        case D3DTA_CURRENT:
            base = "cur";
            break;
        case D3DTA_TEXTURE:
            base = "t" + std::to_string(stage);
            break;
        case D3DTA_TFACTOR:
            base = "uTFactor";
            break;
        case D3DTA_SPECULAR:
            base = "vSpecular";
            break;
        default:
            base = "vDiffuse";
            break;
    }
    if (a & D3DTA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
    if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The result of an operation on two arguments x and y (vec4 expressions); c
// is the channel selector (".rgb" or ".a"), tex the stage's texture sample.
std::string Op(uint32_t op, const std::string& x, const std::string& y, const char* c,
               const std::string& tex) {
    // Each argument is wrapped in parentheses before the swizzle, so a compound expression such as
    // "(vec4(1.0) - t0)" is swizzled as a whole rather than only its last term.
    std::string X = "(" + x + ")" + c, Y = "(" + y + ")" + c;
    // c is ".rgb" or ".a", so its second character tells which channel is being built.
    bool alpha = c[1] == 'a';
    switch (op) {
        case D3DTOP_SELECTARG1:
            return X;
        case D3DTOP_SELECTARG2:
            return Y;
        case D3DTOP_MODULATE:
            return X + " * " + Y;
        case D3DTOP_MODULATE2X:
            return X + " * " + Y + " * 2.0";
        case D3DTOP_MODULATE4X:
            return X + " * " + Y + " * 4.0";
        case D3DTOP_ADD:
            return X + " + " + Y;
        case D3DTOP_ADDSIGNED:
            return X + " + " + Y + " - 0.5";
        case D3DTOP_ADDSIGNED2X:
            return "(" + X + " + " + Y + " - 0.5) * 2.0";
        case D3DTOP_SUBTRACT:
            return X + " - " + Y;
        case D3DTOP_ADDSMOOTH:
            // x + y - x*y equals x + y*(1 - x): the sum saturates smoothly toward 1 instead of
            // overshooting.
            return X + " + " + Y + " - " + X + " * " + Y;
        case D3DTOP_BLENDDIFFUSEALPHA:
            // mix(Y, X, w) is X*w + Y*(1 - w), so a weight of 1 selects the first argument and 0
            // the second.
            return "mix(" + Y + ", " + X + ", vDiffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA:
            return "mix(" + Y + ", " + X + ", " + tex + ".a)";
        case D3DTOP_BLENDFACTORALPHA:
            return "mix(" + Y + ", " + X + ", uTFactor.a)";
        case D3DTOP_BLENDCURRENTALPHA:
            return "mix(" + Y + ", " + X + ", cur.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM:
            return X + " + " + Y + " * (1.0 - " + tex + ".a)";
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            // These four operations define only a colour result; on the alpha channel the first
            // argument passes unchanged. The colour forms use the unswizzled x and y to reach both
            // their .rgb and .a.
            return alpha ? X : "(" + x + ").rgb + (" + x + ").a * (" + y + ").rgb";
        case D3DTOP_MODULATECOLOR_ADDALPHA:
            return alpha ? X : "(" + x + ").rgb * (" + y + ").rgb + vec3((" + x + ").a)";
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            return alpha ? X : "(1.0 - (" + x + ").a) * (" + y + ").rgb + (" + x + ").rgb";
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return alpha ? X : "(vec3(1.0) - (" + x + ").rgb) * (" + y + ").rgb + vec3((" + x + ").a)";
        case D3DTOP_DOTPRODUCT3: {
            // Both arguments are shifted from [0,1] to [-0.5,0.5] before the dot product. Two
            // colours of (1, 0.5, 0.5) give (0.5, 0, 0) each, a dot of 0.25, and 4 times that is
            // 1. The scalar is used as is for alpha and splatted to vec3 for colour.
            std::string d = "clamp(4.0 * dot((" + x + ").rgb - 0.5, (" + y + ").rgb - 0.5), 0.0, 1.0)";
            return alpha ? d : "vec3(" + d + ")";
        }
        case D3DTOP_PREMODULATE:  // the next stage's modulation is not modelled: the argument passes
            return X;
        default:  // bump mapping: the current colour passes
            return std::string("cur") + c;
    }
}

// Returns a GLSL condition over the names a (the fragment alpha rounded to 0–255) and r
// (uAlphaRef), both declared by FragmentShader. An unknown function passes every fragment, like
// ALWAYS.
const char* Compare(uint32_t func) {
    switch (func) {
        case D3DCMP_NEVER:
            return "false";
        case D3DCMP_LESS:
            return "a < r";
        case D3DCMP_EQUAL:
            return "a == r";
        case D3DCMP_LESSEQUAL:
            return "a <= r";
        case D3DCMP_GREATER:
            return "a > r";
        case D3DCMP_NOTEQUAL:
            return "a != r";
        case D3DCMP_GREATEREQUAL:
            return "a >= r";
        default:
            return "true";
    }
}

// Which varyings the fragment stage reads: fewer varyings, less to
// interpolate per pixel.
struct SUses {
    bool specular = false;
    bool tex[3] = {};
};
// Only the active stages, below d.stages, are scanned, so a disabled stage naming specular or a
// texture adds no varying. The vertex and fragment builders both call this with the same
// description, so their declarations agree.
SUses Uses(const SGLShaderDesc& d) {
    SUses u;
    u.specular = d.specularEnable || d.fogKind == 3;
    for (uint32_t st = 0; st < d.stages; ++st) {
        for (uint32_t a : {d.colorArg1[st], d.colorArg2[st], d.alphaArg1[st], d.alphaArg2[st]})
            if ((a & D3DTA_SELECTMASK) == D3DTA_SPECULAR) u.specular = true;
        // A coordinate index of 3 or more falls back to set 0, the same clamp FragmentShader
        // applies when sampling, so the varying read there is always one declared here.
        if (d.hasTexture[st]) u.tex[d.texCoord[st] < 3 ? d.texCoord[st] : 0] = true;
    }
    return u;
}

// The fog factor of a distance `dist` (fog start, end and density in uFog),
// per vertex or per pixel as the fog kind asks.
const char* FogFormula(uint32_t mode) {
    // uFog carries the start in x, the end in y and the density in z. Linear fog gives 1 at the
    // start and 0 at the end: with start 10, end 50 and dist 30, it gives (50 - 30) / 40 = 0.5.
    // Any other mode gives 1.0, which leaves the colour unfogged when FragmentShader mixes by it.
    switch (mode) {
        case D3DFOG_LINEAR:
            return "(uFog.y - dist) / (uFog.y - uFog.x)";
        case D3DFOG_EXP:
            return "exp(-dist * uFog.z)";
        case D3DFOG_EXP2:
            return "exp(-(dist * uFog.z) * (dist * uFog.z))";
        default:
            return "1.0";
    }
}

// Builds the vertex stage for one description. Each FVF element gets a fixed attribute location:
// position 0, normal 1, diffuse 2, specular 3, texture sets 4 to 6 and the item index 7. Vertex
// data must be bound to those locations.
std::string VertexShader(const SGLShaderDesc& d) {
    SUses uses = Uses(d);
    // Pre-transformed XYZRHW vertices carry a screen position and reciprocal w as a vec4 and skip
    // the matrices and lighting below.
    bool rhw = (d.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool normal = (d.fvf & D3DFVF_NORMAL) != 0;
    bool diffuse = (d.fvf & D3DFVF_DIFFUSE) != 0;
    bool specular = (d.fvf & D3DFVF_SPECULAR) != 0;
    uint32_t texSets = (d.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const char* q = d.flat ? "flat " : "";
    std::string s = "#version 330 core\n";
    s += rhw ? "layout(location = 0) in vec4 aPos;\n" : "layout(location = 0) in vec3 aPos;\n";
    if (normal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (diffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (specular) s += "layout(location = 3) in vec4 aSpecular;\n";
    // Only the first three texture sets are declared, one per stage the fragment stage can run.
    for (uint32_t t = 0; t < texSets && t < 3; ++t)
        s += "layout(location = " + std::to_string(4 + t) + ") in vec2 aTex" + std::to_string(t) + ";\n";
    // The item table applies only to untransformed vertices; for pre-transformed ones itemTable is
    // ignored and no table is declared.
    const bool table = d.itemTable && !rhw;
    if (table)
        s += "layout(location = 7) in float aItem;\nlayout(std140) uniform ItemTable {\n  vec4 uItems[" +
             std::to_string(kGLRunTableVectors) + "];\n};\n";
    s += "uniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\nuniform mat4 uClip;\nuniform vec2 "
         "uScreen;\n"
         "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\nuniform float uMatPower;\n"
         "uniform vec4 uAmbient;\nuniform vec3 uLightPos[8];\nuniform vec3 uLightDir[8];\n"
         "uniform vec4 uLightDiffuse[8];\nuniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\n"
         "uniform vec4 uLightAtten[8];\nuniform vec4 uLightSpot[8];\nuniform vec4 uFog;\n";
    s += std::string(q) + "out vec4 vDiffuse;\n";
    // When the fragment stage doesn't read it, vSpecular is a plain global, so the assignments
    // below still compile without an unneeded varying; vFog is handled the same way when there is
    // no fog.
    if (uses.specular)
        s += std::string(q) + "out vec4 vSpecular;\n";
    else
        s += "vec4 vSpecular;\n";
    for (int t = 0; t < 3; ++t)
        if (uses.tex[t]) s += "out vec2 vTex" + std::to_string(t) + ";\n";
    if (d.fogKind)
        s += "out float vFog;\n";
    else
        s += "float vFog;\n";
    s += std::string("float FogFactor(float dist) {\n  return ") + FogFormula(d.fogMode) +
         ";\n}\nvoid main() {\n";
    // A missing diffuse colour defaults to opaque white and a missing specular colour to zero.
    s += diffuse ? "  vec4 inDiffuse = aDiffuse;\n" : "  vec4 inDiffuse = vec4(1.0);\n";
    s += specular ? "  vec4 inSpecular = aSpecular;\n" : "  vec4 inSpecular = vec4(0.0);\n";
    for (uint32_t t = 0; t < 3; ++t)
        if (uses.tex[t])
            s += "  vTex" + std::to_string(t) + " = " +
                 (t < texSets ? "aTex" + std::to_string(t) : "vec2(0.0)") + ";\n";
    if (rhw) {
        // Screen pixels map to NDC through the pixel centre. With a width of 640, x = 319.5 gives
        // (320 / 640) * 2 - 1 = 0. xyz is multiplied by w and w is written out, so the divide
        // restores NDC while interpolation stays perspective-correct. z goes from [0,1] to [-1,1],
        // and an rhw of 0 is taken as 1. Both fog distances become w.
        s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
             "  vec2 ndc = (aPos.xy + 0.5) / uScreen * 2.0 - 1.0;\n"
             "  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);\n"
             "  float eyeDist = w;\n  float rangeDist = w;\n";
        s += "  vDiffuse = inDiffuse;\n  vSpecular = inSpecular;\n";
    } else {
        // One matrix per draw takes the vertex to clip space (world, view,
        // projection, GL's depth range and the pixel-centre offset folded in
        // by the device); the view-space position is made only for what
        // needs it, the lighting and the fog.
        if (table) {
            // The item's world (its columns, translation in w) takes the
            // vertex to world space, its normal matrix the normal; the
            // matrices below are then the view's alone.
            s += "  int item = int(aItem) * " + std::to_string(kGLRunTableItemVectors) +
                 ";\n"
                 "  vec4 p4 = vec4(aPos, 1.0);\n"
                 "  vec3 pos = vec3(dot(p4, uItems[item]), dot(p4, uItems[item + 1]), dot(p4, uItems[item + "
                 "2]));\n";
            // Vectors 3 to 5 of the item hold its normal matrix rows; only their xyz is used.
            if (normal)
                s += "  vec3 nrm = vec3(dot(aNormal, uItems[item + 3].xyz), dot(aNormal, uItems[item + "
                     "4].xyz),\n"
                     "                  dot(aNormal, uItems[item + 5].xyz));\n";
        } else {
            s += "  vec3 pos = aPos;\n";
            if (normal) s += "  vec3 nrm = aNormal;\n";
        }
        s += "  gl_Position = uClip * vec4(pos, 1.0);\n";
        // Directional lights need no view-space position. viewPos is built only when a point or
        // spot light, specular (which needs toEye), or fog kind 1 or 2 (which needs a distance)
        // reads it. Fog kind 3 takes its factor from the vertex and needs none.
        bool localLights = d.specularEnable;
        for (uint32_t i = 0; i < d.lightCount; ++i)
            localLights = localLights || d.lightTypes[i] != D3DLIGHT_DIRECTIONAL;
        if ((d.lighting && localLights) || d.fogKind == 1 || d.fogKind == 2)
            s += "  vec4 viewPos = uWorldView * vec4(pos, 1.0);\n"
                 "  float eyeDist = viewPos.z;\n  float rangeDist = length(viewPos.xyz);\n";
        if (d.lighting) {
            // A colour source of COLOR1 or COLOR2 takes the vertex diffuse or specular colour only
            // when the FVF carries it; otherwise the material uniform is used.
            auto src = [&](uint32_t source, const char* material) -> std::string {
                if (source == D3DMCS_COLOR1 && diffuse) return "inDiffuse";
                if (source == D3DMCS_COLOR2 && specular) return "inSpecular";
                return material;
            };
            s += "  vec4 md = " + src(d.diffuseSource, "uMatDiffuse") + ";\n";
            s += "  vec4 ms = " + src(d.specularSource, "uMatSpecular") + ";\n";
            s += "  vec4 ma = " + src(d.ambientSource, "uMatAmbient") + ";\n";
            s += "  vec4 me = " + src(d.emissiveSource, "uMatEmissive") + ";\n";
            // Without normals, n is zero, so every nl below is 0 and only the ambient and emissive
            // terms light the vertex.
            s += normal ? "  vec3 n = uNormalMatrix * nrm;\n" : "  vec3 n = vec3(0.0);\n";
            // specularEnable also forced localLights above, so viewPos always exists here.
            if (d.specularEnable) s += "  vec3 toEye = normalize(-viewPos.xyz);\n";
            s += "  vec3 amb = uAmbient.rgb;\n  vec3 dif = vec3(0.0);\n  vec3 spe = vec3(0.0);\n";
            for (uint32_t i = 0; i < d.lightCount; ++i) {
                std::string I = std::to_string(i);
                // Each light's code sits in its own block, so L, att, dist and the other names can
                // be declared again for the next light.
                s += "  {\n    vec3 L; float att = 1.0;\n";
                if (d.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                    s += "    L = -uLightDir[" + I + "];\n";
                } else {
                    // Light positions are compared with the view-space vertex position, so
                    // uLightPos must be given in that same space; uLightDir likewise must match
                    // the space of n.
                    s += "    vec3 toLight = uLightPos[" + I +
                         "] - viewPos.xyz;\n"
                         "    float dist = length(toLight);\n"
                         "    L = toLight / max(dist, 1e-20);\n"
                         "    vec4 at = uLightAtten[" +
                         I +
                         "];\n"
                         "    float den = at.x + at.y * dist + at.z * dist * dist;\n"
                         "    att = dist > at.w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
                    if (d.lightTypes[i] == D3DLIGHT_SPOT) {
                        // rho is the cosine between the light's direction and the ray to the
                        // vertex. Above sp.x the light is at full strength, at or below sp.y it is
                        // off, and in between it falls off with exponent sp.z. With sp = (0.9,
                        // 0.7, 1) and rho = 0.8, spot = (0.1 / 0.2)^1 = 0.5.
                        s += "    vec4 sp = uLightSpot[" + I +
                             "];\n"
                             "    float rho = dot(uLightDir[" +
                             I +
                             "], -L);\n"
                             "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 :\n"
                             "        pow(max((rho - sp.y) / max(sp.x - sp.y, 1e-20), 0.0), sp.z));\n"
                             "    att *= spot;\n";
                    }
                }
                // Each light's ambient is added whatever the angle, scaled only by attenuation;
                // the diffuse term also needs the surface to face the light.
                s += "    float nl = max(dot(n, L), 0.0);\n"
                     "    amb += att * uLightAmbient[" +
                     I +
                     "].rgb;\n"
                     "    dif += att * nl * uLightDiffuse[" +
                     I + "].rgb;\n";
                // Specular highlights are lit only while specular is enabled.
                if (d.specularEnable)
                    s += "    if (nl > 0.0 && uMatPower > 0.0) {\n"
                         "      float nh = max(dot(n, normalize(toEye + L)), 0.0);\n"
                         "      spe += att * pow(nh, uMatPower) * uLightSpecular[" +
                         I +
                         "].rgb;\n"
                         "    }\n";
                s += "  }\n";
            }
            // Lit sums are clamped per vertex. The diffuse alpha comes from the diffuse source,
            // and the specular alpha passes from the vertex specular.
            s += "  vDiffuse = vec4(clamp(me.rgb + amb * ma.rgb + dif * md.rgb, 0.0, 1.0), clamp(md.a, 0.0, "
                 "1.0));\n"
                 "  vSpecular = vec4(clamp(spe * ms.rgb, 0.0, 1.0), inSpecular.a);\n";
        } else {
            s += "  vDiffuse = inDiffuse;\n  vSpecular = inSpecular;\n";
        }
    }
    // Fog kind 1 passes the distance so the factor is computed per pixel; kind 2 computes the
    // factor per vertex; kind 3 takes it from the vertex specular alpha; any other kind writes 1.0
    // into the unused global.
    switch (d.fogKind) {
        case 1:
            s += "  vFog = eyeDist;\n";
            break;
        case 2:
            s += std::string("  vFog = FogFactor(") + (d.rangeFog ? "rangeDist" : "eyeDist") + ");\n";
            break;
        case 3:
            s += "  vFog = inSpecular.a;\n";
            break;
        default:
            s += "  vFog = 1.0;\n";
            break;
    }
    s += "}\n";
    return s;
}

// Built from the same description as the vertex stage, with Uses recomputed, so its inputs, their
// flat qualifiers and their names match the vertex outputs exactly.
std::string FragmentShader(const SGLShaderDesc& d) {
    SUses uses = Uses(d);
    const char* q = d.flat ? "flat " : "";
    std::string s = "#version 330 core\n";
    s += std::string(q) + "in vec4 vDiffuse;\n";
    if (uses.specular) s += std::string(q) + "in vec4 vSpecular;\n";
    for (int t = 0; t < 3; ++t)
        if (uses.tex[t]) s += "in vec2 vTex" + std::to_string(t) + ";\n";
    if (d.fogKind) s += "in float vFog;\n";
    s += "uniform sampler2D uTex0, uTex1, uTex2;\nuniform vec4 uTFactor;\nuniform vec4 uFogColor;\n"
         "uniform vec4 uFog;\nuniform float uAlphaRef;\nout vec4 fragColor;\n";
    // cur starts as the interpolated diffuse, the current colour that stage 0 reads.
    s += "void main() {\n  vec4 cur = vDiffuse;\n";
    for (uint32_t st = 0; st < d.stages; ++st) {
        std::string S = std::to_string(st), tex = "t" + S;
        // Stage st samples uTex<st>, which GL_BuildProgram binds to texture unit st. A stage
        // without a texture reads white.
        if (d.hasTexture[st])
            s += "  vec4 " + tex + " = texture(uTex" + S + ", vTex" +
                 std::to_string(d.texCoord[st] < 3 ? d.texCoord[st] : 0) + ");\n";
        else
            s += "  vec4 " + tex + " = vec4(1.0);\n";
        // A keyed stage drops texels whose alpha is below one half before any blending.
        if (d.keyed[st]) s += "  if (" + tex + ".a < 0.5) discard;\n";
        std::string rgb =
            Op(d.colorOp[st], Arg(d.colorArg1[st], int(st)), Arg(d.colorArg2[st], int(st)), ".rgb", tex);
        // With the alpha operation disabled, the stage keeps the previous alpha while its colour
        // operation still runs.
        std::string a = d.alphaOp[st] == D3DTOP_DISABLE ? std::string("cur.a")
                                                        : Op(d.alphaOp[st], Arg(d.alphaArg1[st], int(st)),
                                                             Arg(d.alphaArg2[st], int(st)), ".a", tex);
        // Each stage's result is clamped before the next stage reads it as cur. MODULATE2X of 0.8
        // and 0.8 stores 1.0, not 1.28.
        s += "  cur = clamp(vec4(" + rgb + ", " + a + "), 0.0, 1.0);\n";
    }
    // Specular is added once, after all stages.
    if (d.specularEnable) s += "  cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (d.fogKind) {
        if (d.fogKind == 1) {
            // For kind 1, vFog is a distance, so the fog formula runs here per pixel with dist in
            // scope.
            s += std::string("  float dist = vFog;\n  float f;\n  f = ") + FogFormula(d.fogMode) + ";\n";
        } else {
            s += "  float f = vFog;\n";
        }
        // f = 1 keeps the colour and f = 0 gives pure fog colour; values outside [0,1] are clamped
        // first.
        s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(f, 0.0, 1.0));\n";
    }
    // ALWAYS emits no test at all.
    if (d.alphaFunc != D3DCMP_ALWAYS) {
        // Alpha is rounded to steps of 0 to 255: 0.5 becomes floor(128.0) = 128. uAlphaRef must
        // therefore be given in that range.
        s += "  float a = floor(cur.a * 255.0 + 0.5);\n  float r = uAlphaRef;\n";
        s += std::string("  if (!(") + Compare(d.alphaFunc) + ")) discard;\n";
    }
    s += "  fragColor = cur;\n}\n";
    return s;
}

// Compiles one stage. On failure it prints the log (up to 2048 bytes) and the source, deletes the
// shader and returns 0.
GLuint Compile(GLenum type, const std::string& src) {
    // TESSARAK_GL_DUMP=1 prints every generated shader, for looking into a
    // picture that comes out wrong.
    static const bool dump = getenv("TESSARAK_GL_DUMP") != nullptr;
    if (dump) fprintf(stderr, "%s\n", src.c_str());
    GLuint sh = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(sh, sizeof log, nullptr, log);
        fprintf(stderr, "Tessarak: shader compile failed: %s\n%s\n", log, src.c_str());
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

}  // namespace

// Both stages are compiled before either is checked, so both failure logs appear. The shaders are
// deleted right after linking; attached to the program, they are only marked for deletion and
// freed with it. Returns 0 on any failure.
GLuint GL_LinkProgram(const std::string& vertex, const std::string& fragment) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        fprintf(stderr, "Tessarak: shader link failed: %s\n", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Looks up every uniform location. A name the generated source lacks, or one the compiler removed,
// comes back as -1. The program is left in use when this returns.
bool GL_BuildProgram(const SGLShaderDesc& desc, SGLProgram* out) {
    const GLuint p = GL_LinkProgram(VertexShader(desc), FragmentShader(desc));
    if (!p) return false;
    out->program = p;
    auto loc = [&](const char* n) { return glGetUniformLocation(p, n); };
    out->uWorldView = loc("uWorldView");
    out->uNormalMatrix = loc("uNormalMatrix");
    out->uClip = loc("uClip");
    out->uScreen = loc("uScreen");
    out->uMatDiffuse = loc("uMatDiffuse");
    out->uMatAmbient = loc("uMatAmbient");
    out->uMatSpecular = loc("uMatSpecular");
    out->uMatEmissive = loc("uMatEmissive");
    out->uMatPower = loc("uMatPower");
    out->uAmbient = loc("uAmbient");
    out->uLightPos = loc("uLightPos");
    out->uLightDir = loc("uLightDir");
    out->uLightDiffuse = loc("uLightDiffuse");
    out->uLightSpecular = loc("uLightSpecular");
    out->uLightAmbient = loc("uLightAmbient");
    out->uLightAtten = loc("uLightAtten");
    out->uLightSpot = loc("uLightSpot");
    out->uFog = loc("uFog");
    out->uFogColor = loc("uFogColor");
    out->uTFactor = loc("uTFactor");
    out->uAlphaRef = loc("uAlphaRef");
    out->uTex[0] = loc("uTex0");
    out->uTex[1] = loc("uTex1");
    out->uTex[2] = loc("uTex2");
    // glUniform1i sets the program in use, so the program is made current before the samplers are
    // tied to units 0 to 2.
    glUseProgram(p);
    for (int i = 0; i < 3; ++i)
        if (out->uTex[i] >= 0) glUniform1i(out->uTex[i], i);
    // Only table shaders declare ItemTable; when present, the block is bound to kGLRunTableBinding
    // so the buffer on that binding feeds it.
    const GLuint table = glGetUniformBlockIndex(p, "ItemTable");
    if (table != GL_INVALID_INDEX) glUniformBlockBinding(p, table, kGLRunTableBinding);
    return true;
}
