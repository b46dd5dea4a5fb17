"""Host ids of the sandbox's users: sandbox id N is host id BASE+N (macsim/ids.env)."""

import os

from .build import MACSIM_DIR


def host_id_base():
    with open(os.path.join(MACSIM_DIR, "ids.env"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "MACSIM_HOST_ID_BASE":
                return int(value)
    raise RuntimeError("macsim/ids.env names no MACSIM_HOST_ID_BASE")
