#!/usr/bin/env python3
"""Generates the data of the benchmarks.

gerar_home.py <home> [--arquivos N] [--grandes K]   a home folder: Documents and Desktop
gerar_home.py <home> --gigante                      a home whose Documents hold one 2 GiB file
gerar_home.py <folder> --envio N                    a run folder of N small files, for the upload

The home's N files (default 4000) lie in a folder tree: half of them of the types the default
selection takes (Word, Excel, PDF), a fifth of other types of the catalogue, the rest of types
no backup takes; most are small, sizes spread from 1 KB to about 1.5 MB. Then K files of some
tens of MB (default 4, one of them a PDF). With the defaults that is about 4,000 files and
830 MB, of which the default selection takes about 2,000 files and 490 MB. Content is text
(compresses well) or random (does not), fixed by a seed so that runs compare.
"""
import argparse
import os
import random

PADRAO = [".docx", ".xlsx", ".pdf", ".doc", ".xls", ".csv", ".PDF", ".DOCX"]
CATALOGO = [".jpg", ".png", ".db", ".sql", ".zip", ".JPG", ".gif"]
FORA = [".txt", ".mp3", ".exe", ".tmp", ".log", ".html"]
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


def home(a, rnd):
    todas = pastas(rnd, os.path.join(a.destino, "Documents"), 90) + pastas(rnd, os.path.join(a.destino, "Desktop"), 30)
    for i in range(a.arquivos):
        sorte = rnd.random()
        if sorte < 0.5:
            ext, bits = rnd.choice(PADRAO), 20.55
        elif sorte < 0.7:
            ext, bits = rnd.choice(CATALOGO), 20.0
        else:
            ext, bits = rnd.choice(FORA), 19.0
        tamanho = int(2 ** rnd.uniform(10, bits))
        comprimivel = ext.lower() in COMPRIMIVEIS or rnd.random() < 0.3
        escrever(os.path.join(rnd.choice(todas), f"arquivo_{i:05d}{ext}"), tamanho, comprimivel, rnd)
    for i in range(a.grandes):
        ext = [".pdf", ".zip", ".sql", ".bak"][i % 4]
        escrever(os.path.join(a.destino, "Documents", "Grandes", f"grande_{i}{ext}"), rnd.randint(20, 60) << 20,
                 ext in (".sql", ".bak"), rnd)


def gigante(a, rnd):
    # Half text, half random, in 64 MiB runs; a workbook, so that the default selection takes
    # it once the size limit is raised above 2 GiB.
    caminho = os.path.join(a.destino, "Documents", "Gigante", "base_completa.xlsx")
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    with open(caminho, "wb") as f:
        for k in range(32):
            n = 64 << 20
            f.write((LINHA * (n // len(LINHA) + 1))[:n] if k % 2 == 0 else rnd.randbytes(n))


def envio(a, rnd):
    # Office documents of a few KB to a few tens of KB, in a handful of folders.
    for i in range(a.envio):
        pasta = os.path.join(a.destino, f"Pasta {i % 10}")
        escrever(os.path.join(pasta, f"documento_{i:04d}.docx"), int(2 ** rnd.uniform(11, 16)), i % 2 == 0, rnd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("destino")
    ap.add_argument("--arquivos", type=int, default=4000)
    ap.add_argument("--grandes", type=int, default=4)
    ap.add_argument("--gigante", action="store_true")
    ap.add_argument("--envio", type=int, default=0)
    a = ap.parse_args()
    rnd = random.Random(20250308)
    if a.gigante:
        gigante(a, rnd)
    elif a.envio:
        envio(a, rnd)
    else:
        home(a, rnd)


if __name__ == "__main__":
    main()
