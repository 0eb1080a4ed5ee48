#!/usr/bin/env python3
"""Generates a home folder for the collection/compaction benchmark.

gerar_home.py <home> [--arquivos N] [--grandes K] [--gigante]

Documents and Desktop get N files of mixed types in a folder tree (most small, sizes spread
from 1 KB to 2 MB, about a third of them of types a backup does not take), K files of some
tens of MB, and with --gigante one 1 GiB file. Content is half text (compresses well) and half
random (does not), fixed by a seed so that runs compare.
"""
import argparse
import os
import random

SELECIONADAS = [".docx", ".xlsx", ".pdf", ".jpg", ".png", ".csv", ".db", ".sql", ".zip", ".doc", ".xls", ".PDF", ".JPG"]
OUTRAS = [".txt", ".mp3", ".exe", ".tmp", ".log", ".html"]
COMPRIMIVEIS = {".csv", ".sql", ".txt", ".log", ".html", ".doc", ".xls", ".db"}
LINHA = b"Relatorio trimestral;cliente 0042;valor 1234,56;situacao pago;observacao nenhuma\n"


def escrever(caminho, tamanho, comprimivel, rnd):
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    bloco = 1 << 20
    with open(caminho, "wb") as f:
        restante = tamanho
        while restante > 0:
            n = min(bloco, restante)
            if comprimivel:
                dado = (LINHA * (n // len(LINHA) + 1))[:n]
            else:
                dado = rnd.randbytes(n)
            f.write(dado)
            restante -= n


def pastas(rnd, raiz, quantas):
    out = [raiz]
    for i in range(quantas):
        pai = rnd.choice(out)
        if pai.count(os.sep) - raiz.count(os.sep) < 4:
            out.append(os.path.join(pai, f"Pasta {i:03d}"))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("home")
    ap.add_argument("--arquivos", type=int, default=3000)
    ap.add_argument("--grandes", type=int, default=4)
    ap.add_argument("--gigante", action="store_true")
    a = ap.parse_args()
    rnd = random.Random(20250308)

    todas = pastas(rnd, os.path.join(a.home, "Documents"), 90) + pastas(rnd, os.path.join(a.home, "Desktop"), 30)
    for i in range(a.arquivos):
        ext = rnd.choice(SELECIONADAS) if rnd.random() < 0.65 else rnd.choice(OUTRAS)
        tamanho = int(2 ** rnd.uniform(10, 21))
        comprimivel = ext.lower() in COMPRIMIVEIS or rnd.random() < 0.3
        escrever(os.path.join(rnd.choice(todas), f"arquivo_{i:05d}{ext}"), tamanho, comprimivel, rnd)
    for i in range(a.grandes):
        ext = [".pdf", ".zip", ".sql", ".bak"][i % 4]
        escrever(os.path.join(a.home, "Documents", "Grandes", f"grande_{i}{ext}"), rnd.randint(20, 60) << 20,
                 ext in (".sql", ".bak"), rnd)
    if a.gigante:
        # Half text, half random, in 64 MB runs.
        caminho = os.path.join(a.home, "Documents", "Gigante", "base_completa.bak")
        os.makedirs(os.path.dirname(caminho), exist_ok=True)
        with open(caminho, "wb") as f:
            for k in range(16):
                n = 64 << 20
                f.write((LINHA * (n // len(LINHA) + 1))[:n] if k % 2 == 0 else rnd.randbytes(n))


if __name__ == "__main__":
    main()
