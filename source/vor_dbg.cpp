// Diagnostic listings of the store; part of vor.cpp, which includes it. They print framed
// tables on standard output and change nothing; no operation of the system calls them.

static const char *const SP_RULE = "+--------+--------+--------+--------+\n";
static const char *const VD_RULE =
    "+---+---+------+------+----+----+----+----+----+----+----+----+----+------+---+\n";

// A blank line, then the head of a table between two rules.
static void print_table_head(const char *rule, const char *head)
{
  std::printf("\n");
  std::printf("%s", rule);
  std::printf("%s", head);
  std::printf("%s", rule);
}

// An empty row sets the samples and nodes inside apart from the four outside the picture.
void Print_SP(void)
{
  print_table_head(SP_RULE, "| point  |    x   |    y   |  gray  |\n");
  for (int i = 1; i < NEXT_SP; i++) {
    if (i == FIRST_INNER_SP) std::printf("|        |        |        |        |\n");
    std::printf("|  %3d   | %+1.3lf | %+1.3lf | %+1.3lf |\n", i, SP[i].x, SP[i].y, SP[i].gray);
  }
  std::printf("%s", SP_RULE);
}

// N for a Voronoi node, E for an edge point, I for a free entry.
static char vd_type_letter(int type)
{
  if (type == VD_NODE) return 'N';
  if (type == VD_EDGE_POINT) return 'E';
  return 'I';
}

void Print_VD(void)
{
  print_table_head(
      VD_RULE,
      "| N | t |   x  |   y  | p1 | p2 | p3 | v1 | v2 | v3 | e1 | e2 | e3 |weight| p |\n");
  for (int i = 1; i < NEXT_VD; i++) {
    const VorNode &n = VD[i];
    if (i == FIRST_INNER_VD)
      std::printf(
          "|   |   |      |      |    |    |    |    |    |    |    |    |    |      |   |\n");
    std::printf("|%3d| %c |%+1.3lf|%+1.3lf|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d| %1.3lf| %c |\n", i,
                vd_type_letter(n.type), n.x, n.y, n.cp[1], n.cp[2], n.cp[3], n.nv[1], n.nv[2],
                n.nv[3], n.ep[1], n.ep[2], n.ep[3], n.weight, n.pf == TRUE ? 'T' : 'F');
  }
  std::printf("%s", VD_RULE);
}

void Print_DT(void)
{
  Print_List(DT);
}

// Waits for the RETURN key between the tables when asked to page.
static void page_pause(boolean page_flag, const char *prompt)
{
  if (page_flag != TRUE) return;
  std::printf("%s", prompt);
  std::fflush(stdout);
  std::getchar();
}

void Print_All(boolean page_flag)
{
  Print_SP();
  page_pause(page_flag, "\nHit RETURN for VD structure...");
  Print_VD();
  page_pause(page_flag, "\nHit RETURN for DT structure...");
  Print_DT();
  page_pause(page_flag, "\nHit RETURN to exit printing phase...");
}
