# The parts' COSTs (tests/CMakeLists.txt, PARTS), their seconds on a loaded machine, as
# costs.cmake gives the longest single tests theirs. A part is a test of this folder's own, so
# its COST is set here, after it is added (costs.cmake is read by ctest before them); a name no
# longer added is passed over.
foreach(part_cost IN ITEMS
    app.part1of5:51
    pg.masterdata.part2of2:38
    app.part5of5:37
    pg.masterdata.part1of2:35
    output.part3of3:35
    pg.reports.part1of3:32
    shell.part4of8:32
    app.part3of5:31
    pg.inventory.part1of2:31
    app.part2of5:29
    app.part4of5:29
    output.part1of3:22
    exchange.part2of3:22
    exchange.part1of3:22
    pg.shell.part6of8:21
    pg.shell.part4of8:21
    reports.part1of2:21
    exchange.part3of3:20
    pg.exchange.part2of6:20
    pg.exchange.part1of6:20
    pg.exchange.part4of6:20
    pg.statements.part1of1:19
    pg.purchasing.part3of4:19
    admin.part4of4:19
    pg.receivables.part1of1:19
    pg.exchange.part3of6:19
    pg.shell.part3of8:18
    pg.funds.part2of2:18
    pg.printprogram.part1of2:18
    pg.purchasing.part1of4:17
    pg.sales.part1of2:17
    pg.exchange.part5of6:17
    pg.vouchers.part1of1:17
    pg.reports.part3of3:17
    shell.part2of8:17
    pg.printprogram.part2of2:17
    admin.part1of4:17
    pg.reports.part2of3:17
    pg.purchasing.part2of4:17
    output.part2of3:17
    pg.funds.part1of2:16
    pg.analysis.part1of1:16
    pg.querytools.part1of1:16
    pg.shell.part1of8:16
    pg.paging.part2of3:16
)
  string(REPLACE ":" ";" part_cost "${part_cost}")
  list(GET part_cost 0 part)
  list(GET part_cost 1 cost)
  if(TEST "${part}")
    set_tests_properties("${part}" PROPERTIES COST ${cost})
  endif()
endforeach()
