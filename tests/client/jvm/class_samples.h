#pragma once
// Hand-made class files shared by the class-file tests and the fuzz seeds: a mixin class with
// annotations of every shape, and a class with bootstrap methods, a record and signatures.
#include "tests/kit/classfile/class_writer.h"

#include <cstdint>
#include <vector>

namespace drovik::jvm::samples {

namespace ann = kit::annotation;
using Bytes = kit::Bytes;

// A mixin class: @Mixin(value = {Lfoo/Target;}, targets = {"a.b.C"}) with annotated methods:
// - onTick: @Inject(method = {"tick"}, at = @At(value = "HEAD", target = "x"), cancellable = true)
// - getCount: @Accessor("count"), read from a RuntimeVisibleAnnotations attribute
// - render: @ModifyExpressionValue(method = "render", at = @At("CONSTANT")) from mixinextras
// - plain: @Deprecated only, which is no injection
inline kit::ClassWriter mixinClass() {
    kit::ClassWriter w;
    uint16_t mixin = w.utf8("Lorg/spongepowered/asm/mixin/Mixin;");
    uint16_t value = w.utf8("value"), targets = w.utf8("targets"), method = w.utf8("method"), at = w.utf8("at");
    uint16_t target = w.utf8("target"), cancellable = w.utf8("cancellable");
    uint16_t atType = w.utf8("Lorg/spongepowered/asm/mixin/injection/At;");
    auto classBody = ann::attributeBody(
        {ann::annotation(w.utf8("Ljava/lang/Deprecated;"), {}),
         ann::annotation(mixin, {{value, ann::array({ann::classValue(w.utf8("Lfoo/Target;"))})},
                                 {targets, ann::array({ann::stringValue(w.utf8("a.b.C"))})},
                                 {w.utf8("priority"), ann::intValue(w.integer(900))}})});
    w.classAttributes.push_back(w.attribute("RuntimeInvisibleAnnotations", classBody.data));

    auto inject = ann::attributeBody({ann::annotation(
        w.utf8("Lorg/spongepowered/asm/mixin/injection/Inject;"),
        {{method, ann::array({ann::stringValue(w.utf8("tick"))})},
         {at, ann::nested(atType, {{value, ann::stringValue(w.utf8("HEAD"))}, {target, ann::stringValue(w.utf8("x"))}})},
         {cancellable, ann::intValue(w.integer(1))}})});
    w.method(0x0002, "onTick", "()V", {w.attribute("RuntimeInvisibleAnnotations", inject.data)});

    auto accessor = ann::attributeBody(
        {ann::annotation(w.utf8("Lorg/spongepowered/asm/mixin/gen/Accessor;"), {{value, ann::stringValue(w.utf8("count"))}})});
    w.method(0x0401, "getCount", "()I", {w.attribute("RuntimeVisibleAnnotations", accessor.data)});

    auto extras = ann::attributeBody({ann::annotation(
        w.utf8("Lcom/llamalad7/mixinextras/injector/ModifyExpressionValue;"),
        {{at, ann::array({ann::nested(atType, {{value, ann::stringValue(w.utf8("CONSTANT"))}})})},
         {method, ann::stringValue(w.utf8("render"))}})});
    w.method(0x0002, "render", "()V", {w.attribute("RuntimeInvisibleAnnotations", extras.data)});

    auto plain = ann::attributeBody({ann::annotation(w.utf8("Ljava/lang/Deprecated;"), {})});
    w.method(0x0001, "plain", "()V", {w.attribute("RuntimeVisibleAnnotations", plain.data)});
    return w;
}

// Bootstrap methods, a record, a class signature and constant fields.
inline kit::ClassWriter bootstrapClass() {
    kit::ClassWriter w;
    uint16_t factory = w.methodRef("java/lang/invoke/LambdaMetafactory", "metafactory", "()V");
    uint16_t handle = w.methodHandle(6, factory);
    uint16_t type = w.methodType("()V");
    uint16_t implementation = w.methodHandle(6, w.methodRef("Test", "lambda$0", "()V"));
    Bytes bootstrap;
    bootstrap.u2(2).u2(handle).u2(3).u2(type).u2(implementation).u2(type).u2(handle).u2(0);
    w.classAttributes.push_back(w.attribute("BootstrapMethods", bootstrap.data));
    uint16_t site = w.invokeDynamic(0, "run", "()Ljava/lang/Runnable;");
    Bytes record;
    record.u2(2);
    record.u2(w.utf8("x")).u2(w.utf8("I")).u2(0);
    record.u2(w.utf8("names")).u2(w.utf8("Ljava/util/List;")).u2(1);
    record.u2(w.utf8("Signature")).u4(2).u2(w.utf8("Ljava/util/List<Ljava/lang/String;>;"));
    w.classAttributes.push_back(w.attribute("Record", record.data));
    w.classAttributes.push_back(w.attribute("Signature", Bytes().u2(w.utf8("<T:Ljava/lang/Object;>Ljava/lang/Record;")).data));
    w.field(0x0019, "MAX", "J", {w.attribute("ConstantValue", Bytes().u2(w.longConstant(1LL << 40)).data)});
    w.field(0x0001, "names", "Ljava/util/List;",
            {w.attribute("Signature", Bytes().u2(w.utf8("Ljava/util/List<Ljava/lang/String;>;")).data)});
    w.method(0x0009, "make", "()Ljava/lang/Runnable;",
             {.maxStack = 1, .maxLocals = 0, .code = Bytes().u1(0xba).u2(site).u2(0).u1(0xb0).data});
    w.method(0x100a, "lambda$0", "()V", {.maxStack = 0, .maxLocals = 0, .code = {0xb1}});
    return w;
}

}  // namespace drovik::jvm::samples
