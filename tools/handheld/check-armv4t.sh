#!/usr/bin/env bash
# Checks that an unstripped ARM program runs on an ARMv4T core without FPU:
# its attributes say v4T and no FPU, and its whole disassembly (the C and C++
# libraries and the compiler runtime included, since the program is static)
# holds no instruction from ARMv5 on and none for VFP/NEON. It also checks
# that the program runs on kernels without the helper page and with only the
# old system-call convention: no system-call instruction outside the
# routines that choose the convention (tools/handheld/arm/syscalls.c and
# musl's clone, vfork, signal return and thread exit), and no address in
# the helper page (0xffff0fa0-0xffff0fff) among its constants.
#
# Usage: tools/handheld/check-armv4t.sh PROGRAM
# Needs GNU objdump for ARM (Debian's binutils-arm-linux-gnueabi), which
# decodes every ARM architecture, and the mapping symbols that tell code
# from data (hence the unstripped program).
set -u
set -o pipefail
prog="$1"
objdump=arm-linux-gnueabi-objdump
command -v "$objdump" >/dev/null || { echo "check-armv4t: no $objdump" >&2; exit 2; }

attrs="$(readelf -A "$prog")" || exit 1
echo "$attrs" | grep -q 'Tag_CPU_arch: v4T$' || { echo "check-armv4t: not tagged v4T:" >&2; echo "$attrs" >&2; exit 1; }
if echo "$attrs" | grep -Eq 'Tag_(FP_arch|Advanced_SIMD_arch|VFP_arch):'; then
  echo "check-armv4t: tagged for an FPU:" >&2; echo "$attrs" >&2; exit 1
fi

# Mnemonics that ARMv4T lacks, in ARM and Thumb code alike: ARMv5 (blx,
# clz, bkpt, the coprocessor *2 forms), ARMv5TE (DSP multiplies, saturating
# adds, ldrd/strd, pld, mcrr/mrrc), ARMv6 and later (exclusives, barriers,
# extends, byte reversal, movw/movt, bit fields, division), and every
# VFP/NEON instruction in either syntax (v..., f... on p10/p11).
forbidden='^(blx|clz|bkpt|cdp2|ldc2l?|stc2l?|mcr2|mrc2|mcrr2?|mrrc2?|ldrd|strd|pld|pldw|pli'
forbidden+='|q(d?add|d?sub)|smla[bt][bt]|smlaw[bt]|smul[bt][bt]|smulw[bt]|smlal[bt][bt]'
forbidden+='|ldrex[bhd]?|strex[bhd]?|clrex|dmb|dsb|isb|sev|wfe|wfi|yield'
forbidden+='|[su]xt[abh]+[16]*|rev(16|sh)?|rbit|movw|movt|[su]bfx|bfi|bfc|[su]div|mls|sel|[su]sat(16)?|pkh(bt|tb)'
forbidden+='|setend|cps(ie|id)?|srs|rfe|umaal|[su]h?(add|sub)(8|16)|[su]q(add|sub)(8|16)|usada?8|smm(ul|la|ls)r?|smu[as]dx?|sml[as]l?dx?'
forbidden+='|v[a-z]+|f(ld|st|mrx|mxr|msr|mrs|mdrr|mrrd|cpy|neg|abs|add|sub|mul|div|sqrt|cmp|si|ui|to)[a-z0-9]*)'
forbidden+='(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(\.[a-z0-9.]+)?$'

# Routines that the libraries pick at run time and never run on ARMv4T
# without FPU are left out, by name: libunwind's saving and restoring of VFP
# and iWMMXt registers (only for frames whose unwind tables name those
# registers, which soft-float code never has).
runtime_picked='^<_ZN9libunwind13Registers_arm[0-9]+(save|restore)(VFP|iWMMX)[A-Za-z0-9]*>:$'
# The only routines that may hold a system-call instruction.
syscall_sites='^<(call_new|vortex_old_stubs|ask_old_getpid|__clone|vfork|__restore|__restore_rt|__unmapself)>:$'
listing="$("$objdump" -d --no-show-raw-insn "$prog")" || exit 1
bad="$(echo "$listing" | awk -F'\t' -v re="$forbidden" -v skip="$runtime_picked" '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ /, "", fn); picked = (fn ~ skip); next }
  picked { next }
  NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ {
    # p10/p11 are the VFP coprocessors: any access to them needs an FPU.
    if ($2 ~ re || ($2 ~ /^(cdp|ldc|stc|mcr|mrc)/ && $3 ~ /^p1[01],/)) print fn " " $0
  }')"
if [ -n "$bad" ]; then
  echo "check-armv4t: $(echo "$bad" | wc -l) instructions that ARMv4T without FPU lacks, first ones:" >&2
  echo "$bad" | head -20 >&2
  exit 1
fi
calls="$(echo "$listing" | awk -F'\t' -v ok="$syscall_sites" '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ /, "", fn); allowed = (fn ~ ok); next }
  !allowed && NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ && $2 ~ /^(svc|swi)/ { print fn " " $0 }')"
if [ -n "$calls" ]; then
  echo "check-armv4t: system calls outside tools/handheld/arm/syscalls.c and musl's assembly:" >&2
  echo "$calls" | head -20 >&2
  exit 1
fi
kuser="$(echo "$listing" | grep -E $'\t''\.word'$'\t''0xffff0f[a-f][0-9a-f]' | head -5)"
if [ -n "$kuser" ]; then
  echo "check-armv4t: addresses in the kernel's helper page:" >&2
  echo "$kuser" >&2
  exit 1
fi
count="$(echo "$listing" | grep -cE '^ *[0-9a-f]+:'$'\t')"
echo "check-armv4t: $prog: v4T, no FPU, $count instructions, none from ARMv5 or later;" \
     "system calls only through tools/handheld/arm, no kernel helper"
